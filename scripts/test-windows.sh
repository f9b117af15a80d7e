#!/usr/bin/env bash
# Runs the Windows platform tests under wine: the cross-built unit tests
# (window messages fed to the window procedure, drivers, the cross-built
# libraries, with a TLS handshake against an openssl s_server on the
# loopback) on a virtual X display; vexel.exe on a fixture project, typed at
# with xdotool, whose input events must arrive and whose window must close on
# request; and vexel.exe on the project packed in a ZIP archive, whose output
# must be the Linux build's; vexel.exe's window screenshot against the numpy
# references of the Linux canvas tests (stretch modes, boot splash); and the
# network tests (tests/net built for Windows) against nginx and openssl
# servers of this machine; the physics scene's printed positions, which must
# be the Linux build's; the 2D node fixtures' pixels; one multiplayer client
# as vexel.exe among Linux vexel processes (tests/multiplayer_e2e); and the
# fixture game exported as a Windows executable, run under wine with no
# arguments.
# Skips (successfully, with a message) when wine is not installed.
#   scripts/test-windows.sh   (VEXEL_WIN_BUILD_DIR: the cross-build directory)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_WIN_BUILD_DIR:-$ROOT/build-windows}"
JOBS="${VEXEL_JOBS:-$(nproc)}"

WINE=""
for w in wine64 /usr/lib/wine/wine64 wine; do
	if command -v "$w" >/dev/null 2>&1; then
		WINE="$w"
		break
	fi
done
if [ -z "$WINE" ]; then
	echo "test-windows: skipped: wine is not installed"
	exit 0
fi
for tool in xvfb-run xdotool; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "test-windows: skipped: $tool is not installed"
		exit 0
	fi
done

if [ ! -f "$BUILD/build.ninja" ]; then
	export VEXEL_WINDOWS_DEPS="${VEXEL_WINDOWS_DEPS:-$ROOT/build-windows/deps}"
	"$ROOT/scripts/windows-deps.sh"
	cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DVEXEL_WINDOWS_DEPS="$VEXEL_WINDOWS_DEPS"
fi
ninja -C "$BUILD" -j "$JOBS" vexel test_windows test_net_windows test_multiplayer_windows

PREFIX="$(mktemp -d /tmp/vexel-wine.XXXXXX)"
TLS_PID=""
stop_tls() { [ -z "$TLS_PID" ] || kill "$TLS_PID" 2>/dev/null || true; }
trap 'stop_tls; end_session; rm -rf "$PREFIX" 2>/dev/null || true' EXIT
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINESERVER="$(dirname "$(command -v "$WINE")")/wineserver"
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver || echo true)"
timeout 120 "$WINE" wineboot -i >/dev/null 2>&1 || true
# Each run gets its own display: the wine session of the last one must end
# first, or its desktop process would stay on the display that is gone.
end_session() { timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true; }
end_session

failed=0

# A TLS server on the loopback for the handshake test: a throw-away
# certificate for "localhost"; every line comes back reversed.
if command -v openssl >/dev/null 2>&1 &&
	openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
		-subj /CN=localhost -addext subjectAltName=DNS:localhost \
		-keyout "$PREFIX/tls-key.pem" -out "$PREFIX/tls-cert.pem" >"$PREFIX/tls-req.log" 2>&1; then
	for _ in 1 2 3 4 5; do
		port=$((20000 + RANDOM % 40000))
		openssl s_server -accept "127.0.0.1:$port" -cert "$PREFIX/tls-cert.pem" -key "$PREFIX/tls-key.pem" \
			-rev -quiet </dev/null >"$PREFIX/tls.log" 2>&1 &
		TLS_PID=$!
		sleep 0.5
		if kill -0 "$TLS_PID" 2>/dev/null; then
			export VX_TLS_PORT="$port" VX_TLS_CA="Z:$PREFIX/tls-cert.pem"
			break
		fi
		TLS_PID=""
	done
fi
[ -n "$TLS_PID" ] || echo "test-windows: no loopback TLS server could be started; the handshake test skips" >&2

# Unit tests (their own display).
OUT="$PREFIX/unit.txt"
if timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$WINE" "$BUILD/tests/windows/test_windows.exe" >"$OUT" 2>&1; then
	tr -d '\r' <"$OUT" | grep -E '^\[  (PASSED|FAILED)' || true
else
	tr -d '\r' <"$OUT" | grep -v '^X connection' >&2
	echo "test-windows: unit tests failed" >&2
	failed=$((failed + 1))
fi

stop_tls
end_session

# The network tests: Winsock peers on the loopback against this machine's
# nginx and openssl servers, which the tests start themselves.
OUT="$PREFIX/net.txt"
if timeout 600 "$WINE" "$BUILD/tests/windows/test_net_windows.exe" >"$OUT" 2>&1; then
	tr -d '\r' <"$OUT" | grep -E '^\[  (PASSED|FAILED|SKIPPED)' || true
else
	tr -d '\r' <"$OUT" | grep -vE '^\s+At: ' | tail -60 >&2
	echo "test-windows: network tests failed" >&2
	failed=$((failed + 1))
fi
end_session

# High-level multiplayer: scene trees and ENet peers on the loopback.
OUT="$PREFIX/multiplayer.txt"
if timeout 300 "$WINE" "$BUILD/tests/windows/test_multiplayer_windows.exe" >"$OUT" 2>&1; then
	tr -d '\r' <"$OUT" | grep -E '^\[  (PASSED|FAILED|SKIPPED)' || true
else
	tr -d '\r' <"$OUT" | grep -vE '^\s+At: ' | tail -60 >&2
	echo "test-windows: multiplayer tests failed" >&2
	failed=$((failed + 1))
fi
end_session

# Multiplayer across the builds: the fixture's server and two clients run
# as the Linux vexel, the third client as vexel.exe under wine; the Linux
# driver test checks every process's lines.
LINUX_BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
if [ -f "$LINUX_BUILD/build.ninja" ] && ninja -C "$LINUX_BUILD" -j "$JOBS" vexel test_multiplayer_e2e >"$PREFIX/mp-linux-build.txt" 2>&1; then
	OUT="$PREFIX/multiplayer-e2e.txt"
	if VEXEL_MP_WINE="$WINE" VEXEL_MP_WINE_EXE="$BUILD/platform/vexel.exe" timeout 300 \
		"$LINUX_BUILD/tests/test_multiplayer_e2e" --gtest_filter='MultiplayerProcesses.AClientUnderWine*' >"$OUT" 2>&1 &&
		grep -q '^\[       OK \] MultiplayerProcesses.AClientUnderWine' "$OUT"; then
		grep -E '^\[  (PASSED|FAILED|SKIPPED)' "$OUT" || true
	else
		tail -60 "$OUT" >&2
		echo "test-windows: the wine client among Linux multiplayer processes failed" >&2
		failed=$((failed + 1))
	fi
else
	echo "test-windows: no Linux build in $LINUX_BUILD: the multiplayer cross-talk run skips" >&2
fi
end_session

# End to end: type into the window, then close it with Alt+F4.
cat >"$PREFIX/e2e.sh" <<'E2E'
set -u
"$WINE" "$EXE" -path "$PROJECT" >"$LOG" 2>&1 &
pid=$!
wid="$(timeout 60 xdotool search --sync --name "Input Echo" | head -1)"
if [ -z "$wid" ]; then
	echo "no window appeared" >&2
	kill "$pid" 2>/dev/null
	exit 1
fi
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$wid"
sleep 0.5
xdotool type --delay 30 "vx"
xdotool key shift+z
sleep 0.5
xdotool key alt+F4
for _ in $(seq 1 100); do
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
	echo "the window did not close on request" >&2
	kill "$pid"
	exit 1
fi
wait "$pid"
E2E
export WINE EXE="$BUILD/platform/vexel.exe" LOG="$PREFIX/e2e.txt" \
	PROJECT="Z:${ROOT//\//\\}\\tests\\windows\\fixtures\\input_echo"
e2e_code=0
timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$PREFIX/e2e.sh" || e2e_code=$?
log="$(tr -d '\r' <"$PREFIX/e2e.txt" 2>/dev/null || true)"
expect() { # description, text that must be in the log
	if ! grep -qF -- "$2" <<<"$log"; then
		echo "test-windows: e2e: $1 missing (\"$2\")" >&2
		failed=$((failed + 1))
	fi
}
if [ "$e2e_code" -ne 0 ]; then
	echo "test-windows: e2e run failed (exit $e2e_code)" >&2
	failed=$((failed + 1))
fi
expect "typed v" "Unicode: v Scan: 86 Echo: False Pressed: True"
expect "typed x" "Unicode: x Scan: 88 Echo: False Pressed: True"
expect "shifted Z" "Unicode: Z Scan: 90 Echo: False Pressed: True Mod: S"
expect "close request" "window notification: 7"
end_session

# End to end without a window: the project packed in data.zip, whose main
# scene carries a PNG texture. It prints its tree and runs until asked to
# stop (Ctrl+C, which wine delivers to the console handler); its output must
# be the expected lines and, when the Linux build is there, what that prints.
run_until_output() { # output file, error file, text to wait for, program and arguments...
	local out="$1" err="$2" text="$3" pid code=0
	shift 3
	"$@" >"$out" 2>"$err" &
	pid=$!
	for _ in $(seq 1 600); do
		grep -qF -- "$text" "$out" 2>/dev/null && break
		kill -0 "$pid" 2>/dev/null || break
		sleep 0.1
	done
	kill -INT "$pid" 2>/dev/null || true
	for _ in $(seq 1 300); do
		kill -0 "$pid" 2>/dev/null || break
		sleep 0.1
	done
	if kill -0 "$pid" 2>/dev/null; then
		kill -KILL "$pid" 2>/dev/null || true
		code=124
	fi
	wait "$pid" || code=$?
	return $code
}
ZIP_PROJECT="$ROOT/tests/fixtures/projects/textured_zip"
expected_zip_out="$(printf '.\nSprite')"
zip_code=0
# (The project makes no sound: no output device is asked for; the one wine
# offers, if any, is tried below.)
run_until_output "$PREFIX/zip.out" "$PREFIX/zip.err" "Sprite" \
	"$WINE" "$BUILD/platform/vexel.exe" -nowindow -ad Dummy -path "Z:${ZIP_PROJECT//\//\\}" || zip_code=$?
zip_out="$(tr -d '\r' <"$PREFIX/zip.out")"
zip_err="$(tr -d '\r' <"$PREFIX/zip.err")"
if [ "$zip_code" -ne 0 ] || [ "$zip_out" != "$expected_zip_out" ] || [ -n "$zip_err" ]; then
	echo "test-windows: the ZIP-packed project under wine: exit $zip_code, output:" >&2
	printf '%s\n%s\n' "$zip_out" "$zip_err" | head -20 >&2
	failed=$((failed + 1))
fi
# The default audio driver (RtAudio through DirectSound) under wine: it
# either opens wine's output device or falls back to the Dummy driver and
# says so; either way the project runs (wine's own sound drivers may
# write to standard error).
audio_code=0
run_until_output "$PREFIX/audio.out" "$PREFIX/audio.err" "Sprite" \
	"$WINE" "$BUILD/platform/vexel.exe" -nowindow -path "Z:${ZIP_PROJECT//\//\\}" || audio_code=$?
audio_out="$(tr -d '\r' <"$PREFIX/audio.out")"
audio_err="$(tr -d '\r' <"$PREFIX/audio.err")"
fallback='Audio driver "RtAudio" could not open an output device: using the "Dummy" driver (no sound is heard).'
if [ "$audio_code" -ne 0 ] || ! grep -qF "Sprite" <<<"$audio_out" ||
	{ grep -q '^ERROR' <<<"$audio_err" && ! grep -qF "$fallback" <<<"$audio_out"; }; then
	echo "test-windows: the project with the default audio driver under wine: exit $audio_code, output:" >&2
	printf '%s\n%s\n' "$audio_out" "$audio_err" | head -20 >&2
	failed=$((failed + 1))
fi
LINUX_VEXEL="${VEXEL_BUILD_DIR:-$ROOT/build}/platform/vexel"
if [ -x "$LINUX_VEXEL" ]; then
	linux_code=0
	# (The project makes no sound: this machine needs no output device.)
	run_until_output "$PREFIX/zip-linux.out" "$PREFIX/zip-linux.err" "Sprite" \
		"$LINUX_VEXEL" -nowindow -ad Dummy -path "$ZIP_PROJECT" || linux_code=$?
	linux_out="$(cat "$PREFIX/zip-linux.out")"
	if [ "$linux_code" -ne 0 ] || [ "$linux_out" != "$zip_out" ]; then
		echo "test-windows: the ZIP-packed project prints differently on Linux (exit $linux_code):" >&2
		diff <(echo "$linux_out") <(echo "$zip_out") | head -20 >&2
		failed=$((failed + 1))
	fi
fi

# Export: the fixture game written as a Windows executable, once by the
# Linux build with vexel.exe as the template and once by vexel.exe itself
# under wine; each, started with no arguments on a virtual display, finds
# the pack appended to it and prints what the game prints.
EXPORT_PROJECT="$ROOT/tests/fixtures/projects/export_game"
expected_export="export game: hello, level one"
check_exported() { # name, executable
	local code out
	# A fresh wine desktop sometimes fails to give the first window a GL
	# context; like the screenshots below, a run gets three tries.
	for _ in 1 2 3; do
		code=0
		(cd "$PREFIX" && timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" "$2") >"$PREFIX/$1.out" 2>"$PREFIX/$1.err" || code=$?
		out="$(tr -d '\r' <"$PREFIX/$1.out")"
		[ "$code" -ne 0 ] || ! grep -qxF "$expected_export" <<<"$out" || break
		end_session
	done
	if [ "$code" -ne 0 ] || ! grep -qxF "$expected_export" <<<"$out"; then
		echo "test-windows: the exported game $1 under wine: exit $code, output:" >&2
		printf '%s\n' "$out" | head -20 >&2
		tr -d '\r' <"$PREFIX/$1.err" | head -20 >&2
		failed=$((failed + 1))
	else
		echo "test-windows: the exported game $1 runs under wine"
	fi
	end_session
}
if [ -x "$LINUX_VEXEL" ]; then
	if "$LINUX_VEXEL" -ad Dummy -path "$EXPORT_PROJECT" -export_exe "$PREFIX/linux-made.exe" \
		-export_template "$BUILD/platform/vexel.exe" >"$PREFIX/export-linux.log" 2>&1; then
		check_exported linux-made.exe "$PREFIX/linux-made.exe"
	else
		echo "test-windows: the Linux build could not export a Windows executable:" >&2
		head -20 "$PREFIX/export-linux.log" >&2
		failed=$((failed + 1))
	fi
fi
self_code=0
timeout 120 "$WINE" "$BUILD/platform/vexel.exe" -nowindow -ad Dummy -path "Z:${EXPORT_PROJECT//\//\\}" \
	-export_exe "Z:${PREFIX//\//\\}\\self-made.exe" >"$PREFIX/export-self.log" 2>&1 || self_code=$?
end_session
if [ "$self_code" -eq 0 ] && [ -f "$PREFIX/self-made.exe" ] && [ ! -e "$PREFIX/self-made.exe.export-tmp" ]; then
	check_exported self-made.exe "$PREFIX/self-made.exe"
else
	echo "test-windows: vexel.exe could not export itself with the game (exit $self_code):" >&2
	tr -d '\r' <"$PREFIX/export-self.log" | head -20 >&2
	failed=$((failed + 1))
fi

# The demo game (Coin Hop) exported with vexel.exe as the template
# (scripts/export-demo.sh), run under wine with no arguments on its own X
# server and played with xdotool as on Linux (tests/demo_e2e): the title
# menu, options, walk to a coin, jump, pause, resume, on into the spikes.
# Its printed events must come in order, and a screenshot of the level
# must show the HUD and the grass of the tiles in the generator's colours.
# Wine may offer no sound device: the game then runs on the Dummy driver,
# which is accepted and reported.
cat >"$PREFIX/demo.sh" <<'DEMO'
set -u
fdfile="$RUN/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>"$RUN/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
	[ -s "$fdfile" ] && break
	sleep 0.1
done
if [ ! -s "$fdfile" ]; then
	echo "Xvfb did not start" >&2
	kill "$xvfb" 2>/dev/null
	exit 2
fi
export DISPLAY=":$(head -1 "$fdfile")"
(cd "$RUN" && exec "$WINE" "$EXE") >"$LOG" 2>"$RUN/stderr.txt" &
pid=$!
finish() {
	kill "$pid" 2>/dev/null
	wait "$pid" 2>/dev/null
	"$WINESERVER" -k 2>/dev/null
	kill "$xvfb" 2>/dev/null
	wait "$xvfb" 2>/dev/null
	exit "$1"
}
# Waits for the line "game: <event>" (up to $2 tenths of a second).
event() {
	for _ in $(seq 1 "${2:-100}"); do
		tr -d '\r' <"$LOG" | grep -qxF "game: $1" && return 0
		kill -0 "$pid" 2>/dev/null || break
		sleep 0.1
	done
	echo "no \"game: $1\"" >&2
	return 1
}
event "title screen" 600 || finish 2
wid=""
for _ in $(seq 1 100); do
	wid="$(xdotool search --onlyvisible --name "^Coin Hop\$" 2>/dev/null | head -1)"
	[ -n "$wid" ] && break
	sleep 0.1
done
[ -n "$wid" ] || { echo "no window titled Coin Hop" >&2; finish 2; }
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$wid"
sleep 0.5
xdotool key Down
xdotool key Return
event "options" || finish 1
xdotool key Right
event "volume 90" || finish 1
xdotool key Tab
xdotool key Tab
xdotool key Return
sleep 0.3
xdotool key Up
xdotool key Return
event "level" || finish 1
sleep 0.5
xdotool keydown Right
event "coin 1 score 10" 60
got=$?
xdotool keyup Right
[ "$got" -eq 0 ] || finish 1
xdotool key space
event "jump" || finish 1
sleep 1
import -window "$wid" "$SHOT" || echo "no screenshot" >&2
xdotool key Escape
event "paused" || finish 1
xdotool key Escape
event "resumed" || finish 1
xdotool keydown Right
event "hit spikes" 150
got=$?
xdotool keyup Right
[ "$got" -eq 0 ] || finish 1
event "over score 30" || finish 1
finish 0
DEMO
DEMO_RUN="$PREFIX/demo"
mkdir -p "$DEMO_RUN/out" "$DEMO_RUN/run"
demo_exported=0
if [ -x "$LINUX_VEXEL" ]; then
	VEXEL_EXPORT_NO_BUILD=1 VEXEL_BUILD_DIR="$(dirname "$(dirname "$LINUX_VEXEL")")" VEXEL_WIN_BUILD_DIR="$BUILD" \
		"$ROOT/scripts/export-demo.sh" "$DEMO_RUN/out" >"$DEMO_RUN/export.log" 2>&1 && demo_exported=1
else
	# Without the Linux build, vexel.exe exports the game itself.
	"$ROOT/demo/tools/install_font.sh" &&
		timeout 120 "$WINE" "$BUILD/platform/vexel.exe" -nowindow -ad Dummy -path "Z:${ROOT//\//\\}\\demo" \
			-export_exe "Z:${DEMO_RUN//\//\\}\\out\\coin_hop.exe" >"$DEMO_RUN/export.log" 2>&1 && demo_exported=1
	end_session
fi
if [ "$demo_exported" -ne 1 ] || [ ! -f "$DEMO_RUN/out/coin_hop.exe" ]; then
	echo "test-windows: the demo could not be exported as a Windows executable:" >&2
	tr -d '\r' <"$DEMO_RUN/export.log" | tail -20 >&2
	failed=$((failed + 1))
else
	demo_code=1
	# A fresh wine desktop sometimes loses the first window's GL context:
	# three tries to reach the title screen (exit 2 is a run that did not).
	for _ in 1 2 3; do
		rm -f "$DEMO_RUN/shot.png"
		demo_code=0
		WINE="$WINE" WINESERVER="$WINESERVER" EXE="$DEMO_RUN/out/coin_hop.exe" RUN="$DEMO_RUN/run" \
			LOG="$DEMO_RUN/game.txt" SHOT="$DEMO_RUN/shot.png" \
			timeout 240 bash "$PREFIX/demo.sh" 2>"$DEMO_RUN/driver.txt" || demo_code=$?
		[ "$demo_code" -eq 2 ] || break
		end_session
	done
	demo_log="$(tr -d '\r' <"$DEMO_RUN/game.txt" 2>/dev/null || true)"
	demo_events="$(grep '^game: ' <<<"$demo_log" | sed 's/^game: //' | grep -v '^face ' || true)"
	demo_expected="boot Windows
title screen
options
volume 90
start
level
coin 1 score 10
jump
paused
resumed
coin 2 score 20
coin 3 score 30
hit spikes
over score 30"
	if [ "$demo_code" -ne 0 ] || [ "$demo_events" != "$demo_expected" ] || grep -q "SCRIPT ERROR" <<<"$demo_log"; then
		echo "test-windows: the demo under wine: exit $demo_code, $(cat "$DEMO_RUN/driver.txt")" >&2
		diff <(echo "$demo_expected") <(echo "$demo_events") | head -20 >&2
		head -30 <<<"$demo_log" >&2
		failed=$((failed + 1))
	else
		echo "test-windows: the demo under wine: title menu, options, walk, coin, jump, pause, resume and the spikes as on Linux"
	fi
	# The level's screenshot: the HUD's gold frame and dark inside, the sky,
	# the grass along the top of the ground tiles (make_assets.py's palette).
	if [ ! -f "$DEMO_RUN/shot.png" ]; then
		echo "test-windows: the demo under wine: no screenshot of the level" >&2
		failed=$((failed + 1))
	elif ! report="$(/usr/bin/python3 - "$DEMO_RUN/shot.png" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
def near(p, c, t):
    return all(abs(a - b) <= t for a, b in zip(p, c))
bad = []
if im.size != (800, 450):
    bad.append("size %dx%d" % im.size)
else:
    for (x, y), c, t in [((11, 30), (255, 210, 40), 20), ((95, 45), (24, 28, 48), 12), ((400, 60), (104, 176, 232), 12)]:
        if not near(im.getpixel((x, y)), c, t):
            bad.append("pixel %d,%d is %s" % (x, y, im.getpixel((x, y))))
    grass = sum(1 for y in range(386, 394) for x in range(800) if near(im.getpixel((x, y)), (76, 176, 64), 12))
    if grass <= 3000:
        bad.append("%d grass pixels along the ground" % grass)
print("; ".join(bad) if bad else "as expected")
sys.exit(1 if bad else 0)
PY
)"; then
		echo "test-windows: the demo under wine: the level's screenshot: $report" >&2
		[ -z "${VEXEL_KEEP_SHOTS:-}" ] || cp "$DEMO_RUN/shot.png" "$VEXEL_KEEP_SHOTS/demo.png"
		failed=$((failed + 1))
	else
		echo "test-windows: the demo under wine: the level's screenshot $report"
	fi
	# The sound: wine's device, or the Dummy driver when it offers none.
	if grep -qF "$fallback" <<<"$demo_log"; then
		echo "test-windows: the demo under wine: NO SOUND: wine offered no output device, the game ran on the Dummy driver (accepted here)"
	else
		echo "test-windows: the demo under wine: the sound went to wine's output device"
	fi
fi
end_session

# Physics through the binary: the physics_scene fixture quits by itself
# after printing its bodies' positions at two step counts; vexel.exe must
# print what the Linux build prints, to the last digit.
PHYSICS_PROJECT="$ROOT/tests/fixtures/projects/physics_scene"
physics_code=0
timeout 120 "$WINE" "$BUILD/platform/vexel.exe" -nowindow -ad Dummy -path "Z:${PHYSICS_PROJECT//\//\\}" \
	>"$PREFIX/physics.out" 2>"$PREFIX/physics.err" || physics_code=$?
physics_out="$(tr -d '\r' <"$PREFIX/physics.out")"
if [ "$physics_code" -ne 0 ] || ! grep -q "^after 120 steps" <<<"$physics_out"; then
	echo "test-windows: the physics scene under wine: exit $physics_code, output:" >&2
	printf '%s\n' "$physics_out" | head -20 >&2
	tr -d '\r' <"$PREFIX/physics.err" | head -10 >&2
	failed=$((failed + 1))
elif [ -x "$LINUX_VEXEL" ]; then
	linux_physics="$("$LINUX_VEXEL" -nowindow -ad Dummy -path "$PHYSICS_PROJECT" 2>/dev/null || true)"
	if [ "$linux_physics" != "$physics_out" ]; then
		echo "test-windows: the physics scene prints differently under wine:" >&2
		diff <(echo "$linux_physics") <(echo "$physics_out") | head -20 >&2
		failed=$((failed + 1))
	else
		echo "test-windows: the physics scene prints the Linux build's positions under wine"
	fi
fi

# Canvas end to end: vexel.exe's window (WGL) screenshot on the X server and
# compared with the numpy references of the Linux tests (tests/canvas): each
# stretch mode's clear colour, the built-in boot splash and a project's
# fullsize one; thread models 0, 1 and 2 must give the same pixels.
REF_TOOL="$ROOT/tests/canvas/canvas_reference.py"
if command -v import >/dev/null 2>&1 && /usr/bin/python3 -c "import numpy, PIL" 2>/dev/null; then
	cat >"$PREFIX/canvas.sh" <<'CANVAS'
set -u
# project dir, screenshot, window name ("" for a plain MainLoop: no title)
shoot_once() {
	"$WINE" "$EXE" -path "Z:${1//\//\\}" >"$1/log.txt" 2>&1 &
	local pid=$! wid=""
	for _ in $(seq 1 300); do
		if [ -n "$3" ]; then
			wid="$(xdotool search --onlyvisible --name "^$3\$" 2>/dev/null | head -1)"
		else
			wid="$(xdotool search --onlyvisible --classname "vexel.exe" 2>/dev/null | head -1)"
		fi
		[ -n "$wid" ] && break
		kill -0 "$pid" 2>/dev/null || break
		sleep 0.1
	done
	local code=1
	if [ -n "$wid" ]; then
		sleep 2
		import -window "$wid" "$2" && code=0
	fi
	kill "$pid" 2>/dev/null
	wait "$pid" 2>/dev/null
	"$WINESERVER" -w 2>/dev/null
	return $code
}
# A second try when the first start of a session loses its window.
shoot() {
	shoot_once "$@" && return 0
	echo "canvas: retrying $1: $(tr -d '\r' <"$1/log.txt" | head -3)" >&2
	shoot_once "$@" && return 0
	echo "canvas: no screenshot of $1" >&2
	return 1
}
failed=0
check() { # description, screenshot, reference
	local report
	if ! report="$(/usr/bin/python3 "$REF_TOOL" compare "$2" "$3")"; then
		echo "canvas: $1: $report (see $2)" >&2
		failed=$((failed + 1))
	fi
}
same() { # description, two screenshots
	if ! /usr/bin/python3 "$REF_TOOL" identical "$2" "$3" >/dev/null; then
		echo "canvas: $1: thread models differ ($2, $3)" >&2
		failed=$((failed + 1))
	fi
}
n=0
for case in "disabled ignore" "2d keep" "2d ignore" "viewport keep" "viewport keep_width"; do
	set -- $case
	for model in 0 1 2; do
		# Every thread model for the first case; model 1 for the rest.
		[ "$n" -gt 0 ] && [ "$model" -ne 1 ] && continue
		dir="$WORK/stretch-$1-$2-$model"
		mkdir -p "$dir"
		printf '[application]\n\nname="Vexel Stretch %s %s"\n\n[display]\n\nwidth=160\nheight=120\ntest_width=320\ntest_height=180\nstretch_mode="%s"\nstretch_aspect="%s"\n\n[render]\n\ndefault_clear_color=Color( 0.2, 0.6, 0.9, 1 )\nthread_model=%s\n' \
			"$1" "$2" "$1" "$2" "$model" >"$dir/engine.cfg"
		shoot "$dir" "$dir/shot.png" "Vexel Stretch $1 $2" || { failed=$((failed + 1)); continue; }
		/usr/bin/python3 "$REF_TOOL" stretch 320 180 160 120 "$1" "$2" 0.2 0.6 0.9 "$dir/ref.png"
		check "stretch $1 $2 (thread model $model)" "$dir/shot.png" "$dir/ref.png"
	done
	n=$((n + 1))
done
same "stretch disabled ignore, model 0" "$WORK/stretch-disabled-ignore-1/shot.png" "$WORK/stretch-disabled-ignore-0/shot.png"
same "stretch disabled ignore, model 2" "$WORK/stretch-disabled-ignore-1/shot.png" "$WORK/stretch-disabled-ignore-2/shot.png"
# The boot splash stays on the window of a plain MainLoop (it draws nothing).
for model in 0 1 2; do
	dir="$WORK/splash-builtin-$model"
	mkdir -p "$dir"
	printf '[application]\n\nmain_loop_type="MainLoop"\n\n[display]\n\nwidth=300\nheight=150\n\n[render]\n\nthread_model=%s\n' "$model" >"$dir/engine.cfg"
	shoot "$dir" "$dir/shot.png" "" || { failed=$((failed + 1)); continue; }
	/usr/bin/python3 "$REF_TOOL" splash 300 150 "$ROOT/main/boot_images/splash.png" own 0.878431 0.878431 0.878431 "$dir/ref.png"
	check "built-in splash (thread model $model)" "$dir/shot.png" "$dir/ref.png"
done
same "built-in splash, model 0" "$WORK/splash-builtin-1/shot.png" "$WORK/splash-builtin-0/shot.png"
same "built-in splash, model 2" "$WORK/splash-builtin-1/shot.png" "$WORK/splash-builtin-2/shot.png"
dir="$WORK/splash-project"
mkdir -p "$dir"
/usr/bin/python3 -c "from PIL import Image
im = Image.new('RGBA', (60, 40), (255, 128, 0, 255))
im.paste((0, 64, 255, 255), (30, 0, 60, 20))
im.paste((20, 200, 20, 128), (0, 20, 30, 40))
im.paste((0, 0, 0, 0), (30, 20, 60, 40))
im.save('$dir/splash.png')"
printf '[application]\n\nmain_loop_type="MainLoop"\nboot_splash="res://splash.png"\nboot_splash_fullsize=true\nboot_bg_color=Color( 0.1, 0.2, 0.4, 1 )\n\n[display]\n\nwidth=300\nheight=150\n' >"$dir/engine.cfg"
if shoot "$dir" "$dir/shot.png" ""; then
	/usr/bin/python3 "$REF_TOOL" splash 300 150 "$dir/splash.png" fullsize 0.1 0.2 0.4 "$dir/ref.png"
	check "project splash, fullsize" "$dir/shot.png" "$dir/ref.png"
else
	failed=$((failed + 1))
fi
exit $failed
CANVAS
	mkdir -p "$PREFIX/canvas"
	canvas_code=0
	WORK="$PREFIX/canvas" REF_TOOL="$REF_TOOL" ROOT="$ROOT" WINESERVER="$WINESERVER" EXE="$BUILD/platform/vexel.exe" \
		timeout 600 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$PREFIX/canvas.sh" || canvas_code=$?
	if [ "$canvas_code" -ne 0 ]; then
		echo "test-windows: canvas: $canvas_code check(s) failed" >&2
		failed=$((failed + 1))
	fi
	end_session
else
	echo "test-windows: the canvas screenshots skip: ImageMagick's import or numpy and Pillow for /usr/bin/python3 are missing" >&2
fi

# The 2D node fixtures (tests/fixtures/nodes2d): each scene shown by
# vexel.exe in a window must match the reference that
# tests/nodes2d/nodes2d_reference.py computes, as the Linux build's does.
cat >"$PREFIX/shot.sh" <<'SHOT'
set -u
"$WINE" "$EXE" -path "$PROJECT" >"$LOG" 2>&1 &
pid=$!
wid="$(timeout 60 xdotool search --sync --name "$TITLE" | head -1)"
if [ -z "$wid" ]; then
	echo "no window appeared" >&2
	kill "$pid" 2>/dev/null
	exit 1
fi
sleep 3
import -window "$wid" "$SHOT"
code=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $code
SHOT
if command -v import >/dev/null 2>&1 && /usr/bin/python3 -c "import numpy, PIL" 2>/dev/null; then
	for fixture in "$ROOT"/tests/fixtures/nodes2d/*/; do
		name="$(basename "$fixture")"
		# A second try when wine could not make the window or its GL
		# context on a fresh display.
		for attempt in 1 2; do
			shot_code=0
			WINE="$WINE" EXE="$BUILD/platform/vexel.exe" LOG="$PREFIX/nodes2d-$name.txt" SHOT="$PREFIX/nodes2d-$name.png" \
				TITLE="Nodes2D $name" PROJECT="Z:${fixture//\//\\}" \
				timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$PREFIX/shot.sh" || shot_code=$?
			[ "$shot_code" -ne 0 ] || break
			end_session
		done
		if [ "$shot_code" -ne 0 ]; then
			echo "test-windows: nodes2d fixture $name: no screenshot (exit $shot_code)" >&2
			tr -d '\r' <"$PREFIX/nodes2d-$name.txt" | head -20 >&2 || true
			failed=$((failed + 1))
		else
			/usr/bin/python3 "$ROOT/tests/nodes2d/nodes2d_reference.py" render "$name" "$PREFIX/nodes2d-$name-ref.png"
			if ! report="$(/usr/bin/python3 "$ROOT/tests/nodes2d/nodes2d_reference.py" compare "$PREFIX/nodes2d-$name.png" "$PREFIX/nodes2d-$name-ref.png")"; then
				echo "test-windows: nodes2d fixture $name differs from its reference: $report" >&2
				[ -z "${VEXEL_KEEP_SHOTS:-}" ] || cp "$PREFIX/nodes2d-$name.png" "$VEXEL_KEEP_SHOTS/"
				failed=$((failed + 1))
			else
				echo "test-windows: nodes2d fixture $name matches its reference ($report)"
			fi
		fi
		end_session
	done
else
	echo "test-windows: ImageMagick or numpy/Pillow missing: the nodes2d pixel checks skip" >&2
fi

# Viewports on parts of the window (tests/fixtures/viewports/screen_rects):
# an inset Viewport and a render target drawn once and copied to the screen
# must both show on top of the root's picture, as tests/viewports computes.
if command -v import >/dev/null 2>&1 && /usr/bin/python3 -c "import numpy, PIL" 2>/dev/null; then
	VP_PROJECT="$PREFIX/viewports"
	rm -rf "$VP_PROJECT"
	cp -r "$ROOT/tests/fixtures/viewports/screen_rects" "$VP_PROJECT"
	printf 'thread_model=1\n\n[test]\n\ntarget_mode=1\n' >>"$VP_PROJECT/engine.cfg"
	for attempt in 1 2; do
		shot_code=0
		WINE="$WINE" EXE="$BUILD/platform/vexel.exe" LOG="$PREFIX/viewports.txt" SHOT="$PREFIX/viewports.png" \
			TITLE="Viewports screen_rects" PROJECT="Z:${VP_PROJECT//\//\\}" \
			timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$PREFIX/shot.sh" || shot_code=$?
		[ "$shot_code" -ne 0 ] || break
		end_session
	done
	if [ "$shot_code" -ne 0 ]; then
		echo "test-windows: viewports fixture: no screenshot (exit $shot_code)" >&2
		tr -d '\r' <"$PREFIX/viewports.txt" | head -20 >&2 || true
		failed=$((failed + 1))
	else
		/usr/bin/python3 "$ROOT/tests/viewports/viewports_reference.py" render "$PREFIX/viewports-ref.png"
		if ! report="$(/usr/bin/python3 "$ROOT/tests/nodes2d/nodes2d_reference.py" compare "$PREFIX/viewports.png" "$PREFIX/viewports-ref.png")"; then
			echo "test-windows: viewports fixture differs from its reference: $report" >&2
			[ -z "${VEXEL_KEEP_SHOTS:-}" ] || cp "$PREFIX/viewports.png" "$VEXEL_KEEP_SHOTS/"
			failed=$((failed + 1))
		else
			echo "test-windows: viewports fixture (an inset and a copied render target drawn once) matches its reference ($report)"
		fi
	fi
	end_session
else
	echo "test-windows: ImageMagick or numpy/Pillow missing: the viewports pixel check skips" >&2
fi

# The widgets driven by xdotool (tests/fixtures/projects/widgets_input):
# typing into a LineEdit, Tab and space and a click on a Button, dragging a
# slider, a modal popup opened by a click and closed by Escape, an item
# chosen from an OptionButton; then the default theme's pixels at theme
# scales 1 and 2 against the numpy drawing of the Linux tests
# (tests/widgets_e2e/theme_reference.py).
cat >"$PREFIX/widgets.sh" <<'WIDGETS'
set -u
${WINE:+"$WINE"} "$EXE" -path "$PROJECT" >"$LOG" 2>&1 &
pid=$!
wid="$(timeout 60 xdotool search --sync --name "Vexel Widgets Input" | head -1)"
if [ -z "$wid" ]; then
	echo "no window appeared" >&2
	kill "$pid" 2>/dev/null
	exit 1
fi
wait_for() { # text in the log
	for _ in $(seq 1 100); do
		tr -d '\r' <"$LOG" | grep -qF -- "$1" && return 0
		sleep 0.1
	done
	return 1
}
wait_for "widgets ready"
sleep 0.5
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
xdotool mousemove --window "$wid" 60 35 click 1
sleep 0.2
xdotool type --delay 30 "typed"
xdotool key Return
wait_for "entered=typed;"
xdotool key Tab
xdotool key space
wait_for "pressed=1;"
xdotool mousemove --window "$wid" 80 100 click 1
wait_for "pressed=2;"
xdotool mousemove --window "$wid" 26 165 mousedown 1
xdotool mousemove --window "$wid" 60 165
xdotool mousemove --window "$wid" 90 166
xdotool mousemove --window "$wid" 120 165
wait_for "value=50;"
xdotool mouseup 1
xdotool mousemove --window "$wid" 260 100 click 1
wait_for "popup shown;"
xdotool key Escape
wait_for "popup hidden;"
xdotool mousemove --window "$wid" 300 35 click 1
sleep 0.3
xdotool key Down
xdotool key Down
xdotool key Return
wait_for "selected=2;"
sleep 0.3
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
WIDGETS
widgets_code=0
WINE="$WINE" EXE="$BUILD/platform/vexel.exe" LOG="$PREFIX/widgets.txt" \
	PROJECT="Z:${ROOT//\//\\}\\tests\\fixtures\\projects\\widgets_input" \
	timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$PREFIX/widgets.sh" || widgets_code=$?
widgets_log="$(tr -d '\r' <"$PREFIX/widgets.txt" 2>/dev/null || true)"
if [ "$widgets_code" -ne 0 ]; then
	echo "test-windows: widgets: the run failed (exit $widgets_code)" >&2
	failed=$((failed + 1))
fi
for text in "entered=typed;" "pressed=1;" "pressed=2;" "value=50;" "popup shown;" "popup hidden;" "selected=2;"; do
	if ! grep -qF -- "$text" <<<"$widgets_log"; then
		echo "test-windows: widgets: \"$text\" missing" >&2
		failed=$((failed + 1))
	fi
done
if [ "$(grep -c 'pressed=' <<<"$widgets_log")" -ne 2 ]; then
	echo "test-windows: widgets: the button was not pressed exactly twice" >&2
	failed=$((failed + 1))
fi
end_session

cat >"$PREFIX/theme.sh" <<'THEME'
set -u
"$WINE" "$EXE" -path "$PROJECT" >"$LOG" 2>&1 &
pid=$!
wid="$(timeout 60 xdotool search --sync --name "$TITLE" | head -1)"
if [ -z "$wid" ]; then
	echo "no window appeared" >&2
	kill "$pid" 2>/dev/null
	exit 1
fi
# The pointer away from the window: nothing is hovered.
xdotool mousemove --window "$wid" 600 600
sleep 3
import -window "$wid" "$SHOT"
code=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $code
THEME
if command -v import >/dev/null 2>&1 && /usr/bin/python3 -c "import numpy, PIL" 2>/dev/null; then
	THEME_TOOL="$ROOT/tests/widgets_e2e/theme_reference.py"
	for scale in 1 2; do
		dir="$PREFIX/theme-$scale"
		mkdir -p "$dir"
		cp "$ROOT/tests/fixtures/projects/theme_pixels/main.tscn" "$ROOT/tests/fixtures/projects/theme_pixels/focus.vx" "$dir/"
		printf '[application]\n\nname="Vexel Theme %s"\nmain_scene="res://main.tscn"\n\n[display]\n\nwidth=480\nheight=400\n\n[gui]\n\ntheme_scale=%s\n' "$scale" "$scale" >"$dir/engine.cfg"
		for attempt in 1 2; do
			shot_code=0
			WINE="$WINE" EXE="$BUILD/platform/vexel.exe" LOG="$dir/log.txt" SHOT="$dir/shot.png" \
				TITLE="Vexel Theme $scale" PROJECT="Z:${dir//\//\\}" \
				timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$PREFIX/theme.sh" || shot_code=$?
			[ "$shot_code" -ne 0 ] || break
			end_session
		done
		if [ "$shot_code" -ne 0 ]; then
			echo "test-windows: theme at scale $scale: no screenshot (exit $shot_code)" >&2
			failed=$((failed + 1))
		else
			/usr/bin/python3 "$THEME_TOOL" render "$scale" "$dir/ref.png"
			if ! report="$(/usr/bin/python3 "$THEME_TOOL" compare "$dir/shot.png" "$dir/ref.png")"; then
				echo "test-windows: theme at scale $scale differs from its reference: $report" >&2
				[ -z "${VEXEL_KEEP_SHOTS:-}" ] || cp "$dir/shot.png" "$VEXEL_KEEP_SHOTS/theme-$scale.png"
				failed=$((failed + 1))
			else
				echo "test-windows: theme at scale $scale matches its reference ($report)"
			fi
		fi
		end_session
	done
else
	echo "test-windows: ImageMagick or numpy/Pillow missing: the theme pixel checks skip" >&2
fi

if [ "$failed" -ne 0 ]; then
	echo "$log" | head -40 >&2
	echo "test-windows: $failed check(s) did not succeed" >&2
	exit 1
fi
echo "test-windows: unit tests and the end-to-end runs under wine succeeded"
