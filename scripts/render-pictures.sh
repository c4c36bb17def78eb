#!/usr/bin/env bash
# Renders the program's pictures from their drawings into the PNG files the program is built and installed with:
# the login page's and title bar's pictures from resources/sources, and the program icon (resources/velmora.svg)
# at the sizes a desktop asks for. Only needed after a drawing changed; needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources"
for name in expired_code badge_member badge_none; do
  rsvg-convert "sources/$name.svg" -o "$name.png"
done
mkdir -p icons
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" velmora.svg -o "icons/velmora-$size.png"
done
