#!/usr/bin/env bash
# Cross-builds vexel.exe for 64-bit Windows with mingw-w64, with the
# third-party libraries that scripts/windows-deps.sh cross-builds from
# Debian's source packages (built once, then taken from their cache).
# VEXEL_WIN_BUILD_DIR picks the build directory (default: build-windows/),
# VEXEL_WINDOWS_DEPS the library cache (default: build-windows/deps/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_WIN_BUILD_DIR:-$ROOT/build-windows}"
JOBS="${VEXEL_JOBS:-$(nproc)}"
export VEXEL_WINDOWS_DEPS="${VEXEL_WINDOWS_DEPS:-$ROOT/build-windows/deps}"

"$ROOT/scripts/windows-deps.sh"
cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DVEXEL_WINDOWS_DEPS="$VEXEL_WINDOWS_DEPS"
ninja -C "$BUILD" -j "$JOBS" vexel vexel-debug
test -f "$BUILD/platform/vexel.exe"
test -f "$BUILD/tools/vexel_debug/vexel-debug.exe"
echo "build-windows: $BUILD/platform/vexel.exe"
