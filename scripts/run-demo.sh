#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the demo project that
# ships in demo/ in no-window mode. It prints the frame rate once a second and
# stops after VEXEL_DEMO_SECONDS seconds (default 5; 0 runs until Ctrl-C).
# Extra arguments go to the engine (for example -v).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
SECONDS_TO_RUN="${VEXEL_DEMO_SECONDS:-5}"

"$ROOT/scripts/setup-deps.sh"
"$ROOT/scripts/build.sh" -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF

VEXEL="$BUILD/platform/vexel"
if [ "$SECONDS_TO_RUN" = "0" ]; then
	exec "$VEXEL" -nowindow -path "$ROOT/demo" "$@"
fi

# SIGTERM ends the frame loop cleanly (the engine tears down as on a quit).
status=0
timeout --signal=TERM "$SECONDS_TO_RUN" "$VEXEL" -nowindow -path "$ROOT/demo" "$@" || status=$?
if [ "$status" -eq 124 ]; then
	echo "run-demo: stopped after ${SECONDS_TO_RUN}s"
	exit 0
fi
exit "$status"
