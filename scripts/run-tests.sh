#!/usr/bin/env bash
# Installs what is missing, builds the engine with its tests, runs every unit
# and end-to-end test, then cross-builds vexel.exe for Windows.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

"$ROOT/scripts/setup-deps.sh"
"$ROOT/scripts/build.sh" -DVEXEL_TESTS=ON -DVEXEL_BENCH=ON

status=0
(cd "$BUILD" && ctest -j "$JOBS" --output-on-failure --timeout 300) || status=$?

"$ROOT/scripts/build-windows.sh" || status=$?

exit $status
