#!/usr/bin/env bash
# Runs the cross-built vexel.exe under wine: the help text and its exit code,
# and a project start that fails on its main loop type with the alert.
#   scripts/smoke-windows.sh [path to vexel.exe]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
EXE="${1:-${VEXEL_WIN_BUILD_DIR:-$ROOT/build-windows}/platform/vexel.exe}"

WINE=""
for w in wine64 /usr/lib/wine/wine64 wine; do
	if command -v "$w" >/dev/null 2>&1; then
		WINE="$w"
		break
	fi
done
if [ -z "$WINE" ]; then
	echo "smoke-windows: wine is not installed" >&2
	exit 1
fi

PREFIX="$(mktemp -d)"
WINESERVER="$(dirname "$(command -v "$WINE")")/wineserver"
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver || echo true)"
# The wine session may still be writing into its prefix after the last
# program ended: end it before the prefix goes, and never let the clean-up
# decide the result.
end_session() { timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true; }
trap 'end_session; rm -rf "$PREFIX" 2>/dev/null || true' EXIT
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

passed=0
failed=0
check() { # name, expected exit code, text expected in the output, actual code, output
	if [ "$4" -eq "$2" ] && grep -qF -- "$3" <<<"$5"; then
		passed=$((passed + 1))
	else
		failed=$((failed + 1))
		echo "smoke-windows: $1 failed (exit $4, expected $2)" >&2
		echo "$5" | head -20 >&2
	fi
}

out="$(timeout 180 "$WINE" "$EXE" -h 2>/dev/null | tr -d '\r')" && code=0 || code=$?
check "help" 255 "Vexel Engine v2.2.alpha.custom_build" "$code" "$out"
check "help options" 255 "-rfs_pass <password> : Password for Remote FileSystem." "$code" "$out"

PROJECT="$(winepath -w "$ROOT/tests/fixtures/projects/missing_loop_type" 2>/dev/null || echo "Z:${ROOT//\//\\}\\tests\\fixtures\\projects\\missing_loop_type")"
out="$(timeout 180 "$WINE" "$EXE" -nowindow -path "$PROJECT" 2>&1 | tr -d '\r')" && code=0 || code=$?
check "project start" 1 "ALERT: vexel: error: MainLoop type doesn't exist: NoSuchLoop" "$code" "$out"

out="$(timeout 180 "$WINE" "$EXE" -r 0x600 2>/dev/null | tr -d '\r')" && code=0 || code=$?
check "bad resolution" 255 "Invalid -r resolution, x and y must be >0" "$code" "$out"

if [ "$failed" -eq 0 ]; then
	echo "smoke-windows: all $passed checks of vexel.exe under wine succeeded"
else
	echo "smoke-windows: $failed of $((passed + failed)) checks of vexel.exe under wine did not succeed"
	exit 1
fi
