#!/usr/bin/env bash
# Configures and builds the engine for this machine.
#   scripts/build.sh [extra cmake arguments]
# VEXEL_BUILD_DIR picks the build directory (default: build/ in the repository),
# VEXEL_JOBS the number of parallel jobs (default: the processor count).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
ninja -C "$BUILD" -j "$JOBS"
