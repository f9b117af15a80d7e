#!/usr/bin/env bash
# Builds the VXScript libFuzzer target with clang, AddressSanitizer and UBSan
# into build-fuzz/ and runs it for a fixed time (VEXEL_FUZZ_SECONDS, default
# 60) on a copy of the script corpus. A crash leaves its input in
# build-fuzz/fuzz-artifacts/ and makes the script fail. Installs clang-14 and
# its fuzzer runtime when they are missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_TO_RUN="${VEXEL_FUZZ_SECONDS:-60}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

"$ROOT/scripts/setup-deps.sh"
# clang and its fuzzer runtime, which only this script needs
missing=()
for p in clang-14 libclang-rt-14-dev; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
		missing+=("$p")
	fi
done
if [ ${#missing[@]} -ne 0 ]; then
	SUDO=""
	if [ "$(id -u)" -ne 0 ]; then
		SUDO="sudo"
	fi
	echo "fuzz-vxscript: installing ${missing[*]}"
	export DEBIAN_FRONTEND=noninteractive
	$SUDO apt-get update -q
	$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
CC_BIN="$(command -v clang-14)"
CXX_BIN="$(command -v clang++-14)"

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
# The engine's start-up state lives until the process ends, so the check for
# leaks at exit is off here; leaks are checked by the ASan build of
# test_vxscript_parser, which tears the engine down.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$BUILD/fuzz/fuzz_vxscript" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=10 -detect_leaks=0 \
	-artifact_prefix="$BUILD/fuzz-artifacts/" "$CORPUS"
