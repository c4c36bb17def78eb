#!/usr/bin/env bash
# Starts Velmora under a virtual X server with a fresh home folder and writes one PNG per page.
# Usage: scripts/screenshot.sh [output folder]   (default: screenshots/; VELMORA_BUILD_DIR picks the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-screenshots}")"
build="${VELMORA_BUILD_DIR:-build}"

# Builds only when needed: the build tool itself knows whether the program is up to date.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target velmora -j"$(nproc)" >/dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$out"
VELMORA_HOME="$home" VELMORA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/velmora"
ls -1 "$out"/*.png
