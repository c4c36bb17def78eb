#!/usr/bin/env bash
# Installs the build into a scratch prefix and makes the Debian package, then checks both as a desktop and a
# package manager would see them: the files in their places, the menu entry and AppStream data valid, the manual
# pages readable, the programs answering --version, and the package's contents and dependencies.
# Usage: check_package.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
id=org.velmora.Velmora
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=(
  bin/velmora
  bin/velmora-cli
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/velmora.1.gz
  share/man/man1/velmora-cli.1.gz
  share/doc/velmora/LICENSE
  share/doc/velmora/copyright
  lib/systemd/user/velmora-sync.service
  lib/systemd/user/velmora-sync.timer
)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done

# The install tree.
prefix=$scratch/usr
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for path in "${expected[@]}"; do
  [ -s "$prefix/$path" ] || fail "not installed: $path"
done
for program in velmora velmora-cli; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
done
for size in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  # Width and height sit at bytes 16 to 23 of a PNG's header.
  measured=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
  [ "$measured" = "${size}x${size}" ] || fail "$png is $measured, not ${size}x${size}"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$prefix/share/doc/velmora/LICENSE" || fail "LICENSE is not the GPL"
grep -q "Version 3" "$prefix/share/doc/velmora/LICENSE" || fail "LICENSE is not version 3"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -q "^Icon=$id$" "$prefix/share/applications/$id.desktop" || fail "the menu entry names another icon"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$prefix/share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo does not name the licence"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo's release is not $version"
for page in velmora velmora-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  LC_ALL=C.UTF-8 man -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" \
    || fail "man $page shows no NAME section"
done
# The units as systemd reads them. Their ExecStart names the program alone (systemd finds it in /usr/bin or
# /usr/local/bin); the copies checked name the scratch tree's program, which verify then finds executable.
units=$prefix/lib/systemd/user
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$scratch/units"
  sed "s|^ExecStart=velmora-cli |ExecStart=$prefix/bin/velmora-cli |" "$units/velmora-sync.service" \
    >"$scratch/units/velmora-sync.service"
  cp "$units/velmora-sync.timer" "$scratch/units/"
  problems=$(systemd-analyze verify --man=no "$scratch/units/velmora-sync.service" "$scratch/units/velmora-sync.timer" 2>&1)
  [ $? -eq 0 ] && [ -z "$problems" ] || fail "systemd-analyze verify: $problems"
fi
grep -q "^ExecStart=velmora-cli sync$" "$units/velmora-sync.service" || fail "the service does not run velmora-cli sync"
grep -q "^WantedBy=timers.target$" "$units/velmora-sync.timer" || fail "the timer is not wanted by timers.target"
answer=$("$prefix/bin/velmora-cli" --version 2>&1) || fail "velmora-cli --version exits with $?"
[ "$answer" = "velmora-cli $version" ] || fail "velmora-cli --version says \"$answer\""
# Answered before Qt starts: no display is needed.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/velmora" --version 2>&1) \
  || fail "velmora --version exits with $?"
[ "$answer" = "velmora $version" ] || fail "velmora --version says \"$answer\""

# The Debian package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$scratch/deb/velmora_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  fail "no package at $deb"
else
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in "${expected[@]}"; do
    grep -qx "\./usr/$path" <<<"$contents" || fail "the package lacks /usr/$path"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
  depends=$(dpkg-deb -f "$deb" Depends)
  # The libraries both programs link, found by dpkg-shlibdeps, and what runs beside them.
  for package in libqt6widgets6 libqt6network6 libqt6svg6 libqt6dbus6 libcurl4 libsodium23 libqrencode4 libpcre2-8-0 \
                 zlib1g libpng16-16 libssl3 libxcb1 libprotobuf32 ffmpeg qt6-qpa-plugins fonts-wqy-microhei; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
  done
  # Every dependency is a Debian package of this machine's release.
  for package in $(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | sort -u); do
    apt-cache show "$package" >/dev/null 2>&1 || fail "Depends names $package, which Debian does not have"
  done
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "install tree and package are complete"
