#!/usr/bin/env bash
# One download of a large file from a local nginx, by the program's transfer and by `curl -s -o`, side by side:
# RUNS rounds, each tool once per round (the order alternates), medians of wall time, CPU time and peak memory.
#
#   scripts/bench-transfer.sh [BUILD_DIR] [RUNS] [SIZE_MIB]      defaults: build 5 1024
#
# Needs the benchmark built (cmake --build BUILD_DIR --target transfer_bench), curl and python3. When nginx is
# not installed it is fetched from Debian with `apt-get download` and unpacked into a cache folder for this
# benchmark only: nothing is installed and no service is started. The server listens on 127.0.0.1 only.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
size_mib=${3:-1024}
bench="$build/bench/transfer_bench"
[ -x "$bench" ] || { echo "missing $bench: cmake --build $build --target transfer_bench" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

work="${TMPDIR:-/tmp}/velmora-bench-transfer"
mkdir -p "$work/site" "$work/nginx/logs" "$work/nginx/tmp"
data="$work/site/data.bin"
bytes=$((size_mib * 1024 * 1024))
if [ ! -f "$data" ] || [ "$(stat -c %s "$data")" -ne "$bytes" ]; then
  echo "making $size_mib MiB of random data"
  head -c "$bytes" /dev/urandom > "$data"
fi

nginx=$(command -v nginx || true)
[ -n "$nginx" ] || [ ! -x /usr/sbin/nginx ] || nginx=/usr/sbin/nginx
if [ -z "$nginx" ]; then
  nginx="$work/nginx-package/usr/sbin/nginx"
  if [ ! -x "$nginx" ]; then
    echo "fetching nginx from Debian into $work/nginx-package (not installed)"
    (cd "$work" && rm -f nginx_*.deb && apt-get download nginx >/dev/null 2>&1 && dpkg-deb -x nginx_*.deb nginx-package)
  fi
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$port; root $work/site; }
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$work/out.bin"' EXIT
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

url="http://127.0.0.1:$port/data.bin"
python3 - "$runs" "$bytes" "$url" "$work/out.bin" "$bench" "$data" <<'PY'
import filecmp, os, statistics, subprocess, sys, time

runs, size, url, out, bench, data = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:]
tools = {"curl": ["curl", "-s", "-o", out, url], "velmora": [bench, url, out]}
results = {name: [] for name in tools}

def measure(name):
    if os.path.exists(out):
        os.remove(out)
    os.sync()  # the last run's dirty pages must not slow this one
    start = time.monotonic()
    proc = subprocess.Popen(tools[name], stdout=subprocess.DEVNULL)
    # The child's own high-water mark: ru_maxrss would also count this Python process, which it was forked from.
    peak_kib = 0
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        try:
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak_kib = max(peak_kib, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.005)
    wall = time.monotonic() - start
    if status != 0 or os.path.getsize(out) != size:
        sys.exit(f"{name} failed (status {status})")
    results[name].append((size / wall / 1e6, usage.ru_utime + usage.ru_stime, peak_kib / 1024))

for run in range(runs):
    order = ["curl", "velmora"] if run % 2 == 0 else ["velmora", "curl"]
    for name in order:
        measure(name)
    if run == 0 and not filecmp.cmp(data, out, shallow=False):
        sys.exit("the downloaded file differs from the served one")
    line = "  ".join(f"{n} {r[-1][0]:7.1f} MB/s {r[-1][1]:5.2f} s CPU {r[-1][2]:6.1f} MB" for n, r in results.items())
    print(f"run {run + 1}: {line}")

med = {n: [statistics.median(x[i] for x in r) for i in range(3)] for n, r in results.items()}
print(f"\nmedians of {runs} runs, {size / 2**20:.0f} MiB:")
print(f"{'':10}{'MB/s':>10}{'CPU s':>10}{'peak MB':>10}")
for n, (speed, cpu, mem) in med.items():
    print(f"{n:10}{speed:10.1f}{cpu:10.2f}{mem:10.1f}")
c, v = med["curl"], med["velmora"]
print(f"\nthroughput {v[0] / c[0] * 100:.0f}% of curl's (goal >= 90%), CPU {v[1] / c[1]:.2f}x curl's (goal <= 1.5x), "
      f"peak memory {v[2]:.1f} MB (goal < 64 MB)")
PY
