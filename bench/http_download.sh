#!/usr/bin/env bash
# HTTP GET of a 100 MB file from nginx on loopback: curl against HTTPClient
# (bench_net's BM_HTTPGet, blocking mode), in the same run, each pinned to
# its own core with nginx on another. Prints the best time of each and the
# ratio.
#   bench/http_download.sh [build dir]   (default: build/)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
BENCH="$BUILD/bench/bench_net"
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
for tool in "$NGINX" curl taskset "$BENCH"; do
	command -v "$tool" >/dev/null 2>&1 || { echo "http_download: $tool is missing" >&2; exit 1; }
done

DIR="$(mktemp -d /tmp/vexel-http-bench.XXXXXX)"
PID=""
trap '[ -z "$PID" ] || kill "$PID" 2>/dev/null; wait 2>/dev/null; rm -rf "$DIR"' EXIT
mkdir -p "$DIR/www" "$DIR/tmp"
chmod 755 "$DIR"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$DIR/www/big.bin"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$DIR/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $DIR/nginx.pid;
error_log $DIR/error.log warn;
events { worker_connections 64; }
http {
	access_log off;
	sendfile on;
	client_body_temp_path $DIR/tmp/body;
	proxy_temp_path $DIR/tmp/proxy;
	fastcgi_temp_path $DIR/tmp/fastcgi;
	uwsgi_temp_path $DIR/tmp/uwsgi;
	scgi_temp_path $DIR/tmp/scgi;
	default_type application/octet-stream;
	server { listen 127.0.0.1:$PORT; root $DIR/www; }
}
CONF
taskset -c 1 "$NGINX" -p "$DIR" -c "$DIR/nginx.conf" -e "$DIR/error.log" &
PID=$!
for _ in $(seq 1 100); do
	curl -s -o /dev/null "http://127.0.0.1:$PORT/big.bin" && break
	sleep 0.05
done
URL="http://127.0.0.1:$PORT/big.bin"

best_curl=""
for _ in 1 2 3 4 5; do
	t="$(taskset -c 2 curl -s -o /dev/null -w '%{time_total}' "$URL")"
	best_curl="$(python3 -c "print(min(float('$t'), float('${best_curl:-1e9}')))")"
done

OUT="$DIR/bench.json"
VEXEL_BENCH_HTTP_URL="$URL" taskset -c 2 "$BENCH" --benchmark_filter=BM_HTTPGet --benchmark_format=json >"$OUT" 2>/dev/null
python3 - "$OUT" "$best_curl" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
curl = float(sys.argv[2])
print("| client | read size | best time (s) | vs curl |")
print("| --- | --- | --- | --- |")
print("| curl | - | %.3f | 1.00 |" % curl)
for b in data["benchmarks"]:
    if b.get("error_occurred"):
        print("| HTTPClient | %s | error: %s | - |" % (b["name"], b.get("error_message")))
        continue
    t = b["real_time"] / 1000.0  # per iteration, ms -> s
    size = b["name"].split("/")[1]
    print("| HTTPClient | %s | %.3f | %.2f |" % (size, t, t / curl))
PY
