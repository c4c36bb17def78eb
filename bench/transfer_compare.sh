#!/usr/bin/env bash
# The file transfer side by side with curl and aria2c, from a local nginx on 127.0.0.1, in one run:
#   1. 1 GiB over one connection: Velmora's transfer_bench against curl (time, throughput, CPU, memory);
#   2. the same file from a location limited to 20 MiB/s per connection: transfer_bench with 8 segments against
#      aria2c -x8 -s8 (and one connection for scale);
#   3. memory with 16 segments.
# usage: bench/transfer_compare.sh [BUILD_DIR]     (default: build; needs nginx, curl and aria2c, see
# scripts/install-deps.sh, and transfer_bench built with -DVELMORA_BUILD_BENCH=ON)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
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

# One run of a command: wall seconds, user+system CPU seconds, maximum resident memory in MiB.
measure() {
  local name=$1 out=$2; shift 2
  rm -f "$out" "$out".part "$out".meta "$out".aria2
  sync
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2>&1 || true
  read -r wall user sys rss < "$work/time"
  local ok=ok
  [ -f "$out" ] && [ "$(sha256sum < "$out")" = "$expected" ] || ok=WRONG
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v ok="$ok" 'BEGIN {
    printf "%-34s %7.2f s %8.1f MiB/s %7.2f s CPU %7.1f MiB  %s\n", n, w, 1024 / w, u + s, m / 1024, ok }'
  rm -f "$out"
}

echo "1 GiB from nginx on 127.0.0.1"
echo "-- one connection"
measure "curl" "$work/out/c.bin" curl -s -o "$work/out/c.bin" "$base/big.bin"
measure "velmora transfer_bench" "$work/out/v.bin" "$bench" "$base/big.bin" "$work/out/v.bin"
echo "-- 20 MiB/s per connection"
measure "aria2c -x8 -s8" "$work/out/a.bin" aria2c -q -x8 -s8 -k1M --file-allocation=none -d "$work/out" -o a.bin "$base/limited/big.bin"
measure "velmora transfer_bench, 8 segments" "$work/out/v8.bin" "$bench" "$base/limited/big.bin" "$work/out/v8.bin" 8
echo "-- memory with 16 segments"
measure "velmora transfer_bench, 16 segments" "$work/out/v16.bin" "$bench" "$base/big.bin" "$work/out/v16.bin" 16
