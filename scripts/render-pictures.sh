#!/usr/bin/env bash
# Renders the login page's and title bar's pictures from their drawings in resources/sources into the PNG files
# the program is built with. Only needed after a drawing changed; needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources"
for name in expired_code badge_member badge_none; do
  rsvg-convert "sources/$name.svg" -o "$name.png"
done
