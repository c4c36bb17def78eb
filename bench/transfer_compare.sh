#!/usr/bin/env bash
# The file transfer side by side with curl and aria2c, from a local nginx on 127.0.0.1, in one run:
#   1. 1 GiB over one connection: Velmora's transfer_bench against curl (time, throughput, CPU, memory);
#   2. the same file from a location limited to 20 MiB/s per connection: transfer_bench with 4, 8 and 16
#      segments against aria2c with as many connections, beside the bound size / (connections x 20 MiB/s);
#   3. memory with 16 segments.
# Every measure is the median of REPEATS runs (the cores are shared: compare ratios).
# usage: bench/transfer_compare.sh [BUILD_DIR] [REPEATS]   (default: build, 3; needs nginx, curl and aria2c, see
# scripts/install-deps.sh, and transfer_bench built with -DVELMORA_BUILD_BENCH=ON). BEFORE=path/to/other
# transfer_bench runs a second build of it beside.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
repeats=${2:-3}
bench="$build/bench/transfer_bench"
[ -x "$bench" ] || bench="$build/transfer_bench"
[ -x "$bench" ] || { echo "transfer_bench not found under $build" >&2; exit 2; }
for tool in nginx curl aria2c; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh installs it" >&2; exit 2; }
done

work=$(mktemp -d)
chmod 755 "$work"  # nginx's workers give up root and must still read the file
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/out" "$work/tmp"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
port=$(( (RANDOM % 20000) + 30000 ))
cat > "$work/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /limited/ { alias $work/www/; limit_rate 20m; }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/big.bin" -r 0-0 && break; sleep 0.1; done

base="http://127.0.0.1:$port"
expected=$(sha256sum < "$work/www/big.bin")

# A command run REPEATS times: the median wall seconds, user+system CPU seconds and maximum resident MiB, and
# whether every run gave the file.
measure() {
  local name=$1 out=$2; shift 2
  local ok=ok
  : > "$work/runs"
  for _ in $(seq "$repeats"); do
    rm -f "$out" "$out".part "$out".meta "$out".aria2
    sync
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2>&1 || true
    cat "$work/time" >> "$work/runs"
    [ -f "$out" ] && [ "$(sha256sum < "$out")" = "$expected" ] || ok=WRONG
    rm -f "$out"
  done
  local wall cpu rss
  wall=$(awk '{ print $1 }' "$work/runs" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  cpu=$(awk '{ print $2 + $3 }' "$work/runs" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  rss=$(awk '{ print $4 }' "$work/runs" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v m="$rss" -v ok="$ok" -v bound="${bound:-0}" 'BEGIN {
    printf "%-38s %7.2f s %8.1f MiB/s %7.2f s CPU %7.1f MiB", n, w, 1024 / w, c, m / 1024
    if (bound > 0) printf "  %5.3f x bound", w / bound
    printf "  %s\n", ok }'
  echo "$wall" > "$work/median"
}

echo "1 GiB from nginx on 127.0.0.1, medians of $repeats runs"
echo "-- one connection"
measure "curl" "$work/out/c.bin" curl -s -o "$work/out/c.bin" "$base/big.bin"
measure "velmora transfer_bench" "$work/out/v.bin" "$bench" "$base/big.bin" "$work/out/v.bin"
[ -n "${BEFORE:-}" ] && measure "before transfer_bench" "$work/out/b.bin" "$BEFORE" "$base/big.bin" "$work/out/b.bin"
echo "-- 20 MiB/s per connection"
# What one limited connection really gives here: the bound that no tool can beat is size / (connections x this).
measure "curl, one limited connection" "$work/out/c1.bin" curl -s -o "$work/out/c1.bin" "$base/limited/big.bin"
rate=$(echo "1024 / $(cat "$work/median")" | bc -l)
echo "   one limited connection gives $(echo "$rate" | cut -c1-5) MiB/s"
for n in 4 8 16; do
  bound=$(echo "1024 / ($n * 20)" | bc -l)
  echo "   bound at 20 MiB/s: $(echo "$bound" | cut -c1-5) s; at the measured rate: $(echo "1024 / ($n * $rate)" | bc -l | cut -c1-5) s"
  measure "aria2c -x$n -s$n" "$work/out/a.bin" aria2c -q -x"$n" -s"$n" -k1M --file-allocation=none -d "$work/out" \
    -o a.bin "$base/limited/big.bin"
  aria=$(cat "$work/median")
  measure "velmora transfer_bench, $n segments" "$work/out/v$n.bin" "$bench" "$base/limited/big.bin" \
    "$work/out/v$n.bin" "$n"
  echo "   velmora / aria2c: $(echo "$(cat "$work/median") / $aria" | bc -l | cut -c1-5)"
  if [ -n "${BEFORE:-}" ]; then
    measure "before transfer_bench, $n segments" "$work/out/b$n.bin" "$BEFORE" "$base/limited/big.bin" \
      "$work/out/b$n.bin" "$n"
    echo "   before / aria2c: $(echo "$(cat "$work/median") / $aria" | bc -l | cut -c1-5)"
  fi
  bound=0
done
echo "-- memory with 16 segments"
measure "velmora transfer_bench, 16 segments" "$work/out/v16.bin" "$bench" "$base/big.bin" "$work/out/v16.bin" 16
[ -n "${BEFORE:-}" ] && measure "before transfer_bench, 16 segments" "$work/out/b16.bin" "$BEFORE" "$base/big.bin" \
  "$work/out/b16.bin" 16
exit 0
