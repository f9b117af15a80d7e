#!/usr/bin/env bash
# Installs what is missing, builds the engine and plays the game in demo/
# (Coin Hop) in a window. Without a display it says so and runs the game in
# no-window mode. VEXEL_DEMO_SECONDS=N stops it after N seconds (default 0:
# until the game quits or Ctrl-C). Extra arguments go to the engine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
SECONDS_TO_RUN="${VEXEL_DEMO_SECONDS:-0}"

"$ROOT/scripts/setup-deps.sh"
# An existing build keeps its options (the tests stay in it); a new one
# builds the engine alone.
if [ -f "$BUILD/build.ninja" ]; then
	ninja -C "$BUILD" -j "${VEXEL_JOBS:-$(nproc)}" vexel
else
	VEXEL_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh" -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF
fi
"$ROOT/demo/tools/install_font.sh"

VEXEL="$BUILD/platform/vexel"
args=(-path "$ROOT/demo")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
	echo "run-demo: no display (DISPLAY is not set): running the game without a window; nothing is shown and it cannot be played"
	args=(-nowindow "${args[@]}")
	[ "$SECONDS_TO_RUN" = "0" ] && SECONDS_TO_RUN=10
fi

if [ "$SECONDS_TO_RUN" = "0" ]; then
	exec "$VEXEL" "${args[@]}" "$@"
fi

# SIGTERM ends the frame loop cleanly (the engine tears down as on a quit).
status=0
timeout --signal=TERM "$SECONDS_TO_RUN" "$VEXEL" "${args[@]}" "$@" || status=$?
if [ "$status" -eq 124 ]; then
	echo "run-demo: stopped after ${SECONDS_TO_RUN}s"
	exit 0
fi
exit "$status"
