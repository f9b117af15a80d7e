#!/usr/bin/env bash
# Installs what is missing, builds the engine with its tests, cross-builds
# vexel.exe for Windows and runs it under wine, then runs every unit and
# end-to-end test (ctest's summary is the last thing printed).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

"$ROOT/scripts/setup-deps.sh"
"$ROOT/scripts/build.sh" -DVEXEL_TESTS=ON -DVEXEL_BENCH=ON

status=0
if "$ROOT/scripts/build-windows.sh"; then
	"$ROOT/scripts/smoke-windows.sh" || status=$?
	"$ROOT/scripts/test-windows.sh" || status=$?
else
	status=1
fi

(cd "$BUILD" && ctest -j "$JOBS" --output-on-failure --timeout 300) || status=$?

exit $status
