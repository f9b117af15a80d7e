#!/usr/bin/env bash
# Runs the peer programs of bench/vxscript_peers/ (each workload written in
# VXScript, Lua 5.4 and Python 3 with the same work and the same printed
# checksum) side by side, pinned to one core, several rounds interleaved
# (vx, lua, py for every workload, round after round), and prints the best
# time of each, the ratios VXScript/Lua and VXScript/Python and their
# geometric means. A checksum that differs from the Lua one is flagged.
#
#   bench/vxscript_peers.sh [VEXEL] [WORKLOAD...]
#
# VEXEL        the vexel binary (default build-release/platform/vexel, made
#              by scripts/bench.sh --build-only)
# WORKLOAD     fib loop calls dict strings binary_trees nbody (default all)
# VX_PEERS_ROUNDS  rounds (default 3)
# VEXEL_BENCH_CPU  the core to pin to (default 2)
#
# Times are wall-clock times of the whole process, so the VXScript column
# includes the engine's start-up (run "vexel -nowindow -s" on an empty
# script to see it).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DIR="$ROOT/bench/vxscript_peers"
VEXEL="$ROOT/build-release/platform/vexel"
if [ $# -gt 0 ] && [ -x "$1" ] && [ ! -d "$1" ]; then
	VEXEL="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
	shift
fi
WORKLOADS=("$@")
[ ${#WORKLOADS[@]} -gt 0 ] || WORKLOADS=(fib loop calls dict strings binary_trees nbody)
ROUNDS="${VX_PEERS_ROUNDS:-3}"
CPU="${VEXEL_BENCH_CPU:-2}"
LUA="$(command -v lua5.4 || true)"
PY="$(command -v python3 || true)"
[ -x "$VEXEL" ] || echo "note: no vexel at $VEXEL (build it with scripts/bench.sh --build-only); VXScript is skipped" >&2

pin() {
	if command -v taskset >/dev/null 2>&1; then
		taskset -c "$CPU" "$@"
	else
		"$@"
	fi
}

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_DATA_HOME"
# vexel runs in a project: the working folder, with an empty engine.cfg
: > "$WORK/engine.cfg"
RESULTS="$WORK/results"
: > "$RESULTS"

# run LANG WORKLOAD: one timed run, appended as "workload lang seconds checksum"
run() {
	local lang="$1" w="$2" out start end
	case "$lang" in
	vx) [ -x "$VEXEL" ] || return 0; set -- "$VEXEL" -nowindow -s "$DIR/$w.vx" ;;
	lua) [ -n "$LUA" ] || return 0; set -- "$LUA" "$DIR/$w.lua" ;;
	py) [ -n "$PY" ] || return 0; set -- "$PY" "$DIR/$w.py" ;;
	esac
	start=$(date +%s%N)
	out="$(cd "$WORK" && pin "$@" 2>/dev/null | tail -n 1)" || true
	end=$(date +%s%N)
	echo "$w $lang $(( (end - start) / 1000 )) ${out// /_}" >> "$RESULTS"
	printf '  %-13s %-4s %8.3f s  %s\n' "$w" "$lang" "$(awk -v n=$(( end - start )) 'BEGIN { print n / 1e9 }')" "$out" >&2
}

for r in $(seq 1 "$ROUNDS"); do
	echo "round $r/$ROUNDS" >&2
	for w in "${WORKLOADS[@]}"; do
		for lang in vx lua py; do
			run "$lang" "$w"
		done
	done
done

python3 - "$RESULTS" "${WORKLOADS[@]}" <<'PY'
import math
import sys

rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
best, sums = {}, {}
for row in rows:
    w, lang, usec = row[0], row[1], int(row[2])
    out = row[3] if len(row) > 3 else ""
    key = (w, lang)
    best[key] = min(best.get(key, usec), usec)
    sums[key] = out.replace("_", " ")

def t(w, lang):
    v = best.get((w, lang))
    return None if v is None else v / 1e6

print("%-13s %9s %9s %9s %9s %9s  %s" % ("workload", "vx s", "lua s", "py s", "vx/lua", "vx/py", "checksum"))
ratios = {"lua": [], "py": []}
for w in sys.argv[2:]:
    vx, lua, py = t(w, "vx"), t(w, "lua"), t(w, "py")
    cells = []
    for v in (vx, lua, py):
        cells.append("%9.3f" % v if v is not None else "%9s" % "-")
    for peer, pv in (("lua", lua), ("py", py)):
        if vx is not None and pv:
            ratios[peer].append(vx / pv)
            cells.append("%9.2f" % (vx / pv))
        else:
            cells.append("%9s" % "-")
    ref = sums.get((w, "lua"), sums.get((w, "py"), ""))
    flags = [lang for lang in ("vx", "py") if (w, lang) in sums and sums[(w, lang)] != ref]
    note = ref + ("   MISMATCH: " + ", ".join("%s printed '%s'" % (l, sums[(w, l)]) for l in flags) if flags else "")
    print("%-13s %s  %s" % (w, " ".join(cells), note))

def geo(v):
    return "%9.2f" % math.exp(sum(math.log(x) for x in v) / len(v)) if v else "%9s" % "-"

print("%-13s %9s %9s %9s %s %s" % ("geomean", "", "", "", geo(ratios["lua"]), geo(ratios["py"])))
PY
