#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need. Does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libgl-dev
  libcurl4-openssl-dev libpcre2-dev libsqlite3-dev sqlite3 zlib1g-dev libqrencode-dev libpng-dev libsodium-dev libxcb1-dev libxcb-xtest0-dev
  ffmpeg fonts-wqy-microhei fonts-noto-color-emoji openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev libbrotli-dev nlohmann-json3-dev
  libsimdjson-dev libprotobuf-dev protobuf-compiler
  xvfb xauth dbus-daemon
  zbar-tools librsvg2-bin
  desktop-file-utils appstream libcli11-dev qt6-translations-l10n dpkg-dev
  nginx-light aria2 curl time bc libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then sudo_cmd=(sudo); else
    echo "These packages are missing and I am not root: ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
