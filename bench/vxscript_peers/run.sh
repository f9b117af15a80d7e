#!/usr/bin/env bash
# Runs the peer programs side by side (VXScript under `vexel -s`, Lua 5.4,
# CPython 3), pinned to one core, and prints their times and ratios.
#
#   bench/vxscript_peers/run.sh [VEXEL_BINARY] [PROGRAM...]
#
# The vexel binary defaults to build-release/platform/vexel (scripts/bench.sh
# --build-only makes it), else build/platform/vexel. VEXEL_BENCH_CPU picks the
# core (default 2).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
VEXEL="${1:-}"
if [ -z "$VEXEL" ]; then
	if [ -x "$ROOT/build-release/platform/vexel" ]; then VEXEL="$ROOT/build-release/platform/vexel"; else VEXEL="$ROOT/build/platform/vexel"; fi
else
	shift
fi
CPU="${VEXEL_BENCH_CPU:-2}"
PROGRAMS=("$@")
[ ${#PROGRAMS[@]} -eq 0 ] && PROGRAMS=(fib loop calls dict strings binary_trees nbody)
LUA="$(command -v lua5.4 || true)"
PY="$(command -v python3 || true)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "" > "$WORK/engine.cfg"

secs() {
	local t0 t1
	t0=$(date +%s.%N)
	taskset -c "$CPU" "$@" > "$WORK/out.txt" 2>&1 || { echo "FAILED: $*" >&2; cat "$WORK/out.txt" >&2; echo "nan"; return; }
	t1=$(date +%s.%N)
	echo "$t1 - $t0" | bc -l
}

printf "%-14s %9s %9s %9s %9s %9s\n" program vxscript lua5.4 python3 vx/lua vx/py
logs=""
for p in "${PROGRAMS[@]}"; do
	cp "$HERE/$p.vx" "$WORK/main.vx"
	v=$(secs "$VEXEL" -path "$WORK" -nowindow -s main.vx)
	vx_out=$(cat "$WORK/out.txt")
	l=nan; y=nan
	[ -n "$LUA" ] && l=$(secs "$LUA" "$HERE/$p.lua")
	lua_out=$(cat "$WORK/out.txt")
	[ -n "$PY" ] && y=$(secs "$PY" "$HERE/$p.py")
	printf "%-14s %9.3f %9.3f %9.3f %9.2f %9.2f\n" "$p" "$v" "$l" "$y" "$(echo "$v / $l" | bc -l)" "$(echo "$v / $y" | bc -l)"
	logs="$logs$p vx: $(echo $vx_out | tr '\n' ' ')| lua: $(echo $lua_out | tr '\n' ' ')\n"
	echo "$p $v $l $y" >> "$WORK/times"
done
awk '{ a += log($2 / $3); b += log($2 / $4); n++ } END { if (n) printf "geometric mean  vx/lua %.2f  vx/py %.2f\n", exp(a / n), exp(b / n) }' "$WORK/times"
printf "%b" "$logs"
