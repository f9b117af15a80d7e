#!/usr/bin/env bash
# Builds the benchmarks in a Release configuration of their own (-O3, no
# debug build of the engine, no tests) and runs them pinned to one core.
#
#   scripts/bench.sh [NAME...]        build, then run bench_NAME (all without names)
#   scripts/bench.sh --build-only
#   scripts/bench.sh --compare DIR_A DIR_B NAME [FILTER] [ROUNDS]
#        runs bench/NAME of two Release builds alternately (A, B, A, B, ...),
#        ROUNDS times each (default 5), on the same core: an on/off pair.
#
# VEXEL_BENCH_DIR       build directory (default build-release)
# VEXEL_BENCH_CXXFLAGS  extra compiler flags (e.g. -DVX_SMALL_POOL=0 for the
#                       second build of a pair)
# VEXEL_BENCH_CPU       the core to pin to (default 2)
# VEXEL_JOBS            parallel compile jobs (default 6)
# Extra Google Benchmark options can follow a lone "--".
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BENCH_DIR:-$ROOT/build-release}"
CPU="${VEXEL_BENCH_CPU:-2}"
JOBS="${VEXEL_JOBS:-6}"

pin() {
	if command -v taskset >/dev/null 2>&1; then
		taskset -c "$CPU" "$@"
	else
		"$@"
	fi
}

if [ "${1:-}" = "--compare" ]; then
	A="$2" B="$3" NAME="$4" FILTER="${5:-.}" ROUNDS="${6:-5}"
	for r in $(seq 1 "$ROUNDS"); do
		for d in "$A" "$B"; do
			echo "== $d round $r"
			pin "$d/bench/bench_$NAME" --benchmark_filter="$FILTER" 2>/dev/null | grep -E '^BM_'
		done
	done
	exit 0
fi

cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVEXEL_TESTS=OFF -DVEXEL_BENCH=ON \
	-DCMAKE_CXX_FLAGS="${VEXEL_BENCH_CXXFLAGS:-}" >/dev/null
TARGETS=$(cd "$ROOT/bench" && ls bench_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
ninja -C "$BUILD" -j "$JOBS" $TARGETS

if [ "${1:-}" = "--build-only" ]; then
	exit 0
fi

NAMES=()
EXTRA=()
while [ $# -gt 0 ]; do
	if [ "$1" = "--" ]; then
		shift
		EXTRA=("$@")
		break
	fi
	NAMES+=("bench_$1")
	shift
done
if [ ${#NAMES[@]} -eq 0 ]; then
	read -r -a NAMES <<<"$(echo $TARGETS)"
fi
for n in "${NAMES[@]}"; do
	echo "== $n (core $CPU)"
	pin "$BUILD/bench/$n" "${EXTRA[@]}"
done
