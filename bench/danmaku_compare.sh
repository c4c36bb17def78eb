#!/usr/bin/env bash
# The comment conversion side by side with a plain byte scan (memchr over every tag) of the same document, each
# a whole process under /usr/bin/time, so CPU and peak memory are the process's own, document included:
#   documents of 3,600, 9,600 (the sizes of real parts) and 100,000 comments, and an empty one for the floor;
#   every run repeated, medians reported; the ratios are what to compare, the 2 cores being shared.
# A second table runs the program's whole path on the same documents: deflated body in, subtitle and document out.
# usage: bench/danmaku_compare.sh [BUILD_DIR] [REPEATS]   (default: build, 7; needs danmaku_bench, built with
# -DVELMORA_BUILD_BENCH=ON). BEFORE=path/to/other_bench runs a second converter (same --once convert form) beside.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
repeats=${2:-7}
bench="$build/bench/danmaku_bench"
[ -x "$bench" ] || bench="$build/danmaku_bench"
[ -x "$bench" ] || { echo "danmaku_bench not found under $build" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: scripts/install-deps.sh installs it" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.xml"
for n in 3600 9600 100000; do
  "$bench" --write "$n" "$work/$n.xml"
  "$bench" --write-deflated "$n" "$work/$n.deflated"
done
: > "$work/empty.deflated"
mkdir "$work/path"

# Medians over the repeats of one command: user+system CPU seconds (bash's times, to the millisecond) and peak
# resident KiB (/usr/bin/time, run apart so that its own work is not counted as the command's).
measure() {
  local cpus=() rss=()
  for _ in $(seq "$repeats"); do
    cpus+=("$( ( "$@" > /dev/null; times ) | awk 'NR == 2 {
      split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')")
    /usr/bin/time -f '%M' -o "$work/time" "$@" > /dev/null
    rss+=("$(cat "$work/time")")
  done
  local cpu mem
  cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  mem=$(printf '%s\n' "${rss[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$cpu $mem"
}

run() {  # name, converter command prefix
  local name=$1; shift
  read -r _ floor < <(measure "$@" "$work/empty.xml" "$work/out.ass")
  for n in 3600 9600 100000; do
    local doc="$work/$n.xml" size cpu mem scan_cpu
    size=$(stat -c %s "$doc")
    read -r cpu mem < <(measure "$@" "$doc" "$work/out.ass")
    read -r scan_cpu _ < <(measure "$bench" --once scan "$doc")
    printf '%-8s %7d %8.2f MB  convert %6.3f s  scan %6.3f s  ratio %5.2f  peak %7.1f MB  above floor %6.1f MB = %4.2f x document  output %6.2f MB\n' \
      "$name" "$n" "$(echo "$size / 1000000" | bc -l)" "$cpu" "$scan_cpu" "$(echo "$cpu / $scan_cpu" | bc -l)" \
      "$(echo "$mem / 1024" | bc -l)" "$(echo "($mem - $floor) / 1024" | bc -l)" \
      "$(echo "($mem - $floor) * 1024 / $size" | bc -l)" "$(echo "$(stat -c %s "$work/out.ass") / 1000000" | bc -l)"
    cp "$work/out.ass" "$work/$name.$n.ass"
  done
  printf '%-8s floor (empty document) peak %.1f MB\n' "$name" "$(echo "$floor / 1024" | bc -l)"
}

run velmora "$bench" --once convert

# The program's whole path: the deflated body as the service sends it in, the subtitle and the document out.
read -r _ path_floor < <(measure "$bench" --once path "$work/empty.deflated" "$work/path")
for n in 3600 9600 100000; do
  size=$(stat -c %s "$work/$n.xml")
  read -r cpu mem < <(measure "$bench" --once path "$work/$n.deflated" "$work/path")
  read -r scan_cpu _ < <(measure "$bench" --once scan "$work/$n.xml")
  printf '%-8s %7d %8.2f MB deflated in, .ass and .xml out  %6.3f s  scan %6.3f s  ratio %5.2f  above floor %6.1f MB = %4.2f x document\n' \
    path "$n" "$(echo "$(stat -c %s "$work/$n.deflated") / 1000000" | bc -l)" "$cpu" "$scan_cpu" \
    "$(echo "$cpu / $scan_cpu" | bc -l)" "$(echo "($mem - $path_floor) / 1024" | bc -l)" \
    "$(echo "($mem - $path_floor) * 1024 / $size" | bc -l)"
  cmp -s "$work/path/part.ass" "$work/velmora.$n.ass" || echo "$n: the path's subtitle differs from the conversion's"
  cmp -s "$work/path/part.xml" "$work/$n.xml" || echo "$n: the path's document differs from the one inflated"
done
if [ -n "${BEFORE:-}" ]; then
  run before "$BEFORE" --once convert
  for n in 3600 9600 100000; do
    cmp -s "$work/velmora.$n.ass" "$work/before.$n.ass" && echo "$n: output identical" || echo "$n: OUTPUT DIFFERS"
  done
fi
echo "DanmakuFactory is not installable from the distribution's packages here, so it is not in the comparison."
