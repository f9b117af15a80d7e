#!/usr/bin/env bash
# Cross-builds vexel.exe for 64-bit Windows with mingw-w64.
# VEXEL_WIN_BUILD_DIR picks the build directory (default: build-windows/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_WIN_BUILD_DIR:-$ROOT/build-windows}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
ninja -C "$BUILD" -j "$JOBS" vexel
test -f "$BUILD/platform/vexel.exe"
echo "build-windows: $BUILD/platform/vexel.exe"
