#!/usr/bin/env bash
# Builds the VXScript libFuzzer target with clang, AddressSanitizer and UBSan
# into build-fuzz/ and runs it for a fixed time (VEXEL_FUZZ_SECONDS, default
# 60) on a copy of the script corpus. A crash leaves its input in
# build-fuzz/fuzz-artifacts/ and makes the script fail.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_TO_RUN="${VEXEL_FUZZ_SECONDS:-60}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

CC_BIN="$(command -v clang-14 || command -v clang || true)"
CXX_BIN="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$CC_BIN" ] || [ -z "$CXX_BIN" ]; then
	echo "fuzz-vxscript: clang is not installed (Debian: clang-14 libclang-rt-14-dev)" >&2
	exit 1
fi

cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_COMPILER="$CC_BIN" -DCMAKE_CXX_COMPILER="$CXX_BIN" \
	-DVEXEL_FUZZ=ON -DVEXEL_ASAN=ON -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF
ninja -C "$BUILD" -j "$JOBS" fuzz_vxscript

CORPUS="$BUILD/fuzz-corpus"
mkdir -p "$CORPUS" "$BUILD/fuzz-artifacts"
# seeds: each corpus script as source (first byte 0)
for f in "$ROOT"/tests/fixtures/vxscript/corpus/*.vx; do
	{ printf '\0'; cat "$f"; } > "$CORPUS/src_$(basename "$f")"
done
"$BUILD/fuzz/fuzz_vxscript" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=10 \
	-artifact_prefix="$BUILD/fuzz-artifacts/" "$CORPUS"
