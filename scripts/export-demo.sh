#!/usr/bin/env bash
# Exports the game in demo/ (Coin Hop) for players: a pack and two
# executables that carry it (Linux and 64-bit Windows), each running the
# game with no arguments.
#   scripts/export-demo.sh [outdir]   (default: out/demo/)
# writes <outdir>/coin_hop.pck, <outdir>/coin_hop (Linux) and
# <outdir>/coin_hop.exe (Windows, from build-windows/platform/vexel.exe,
# cross-built with scripts/build-windows.sh when it is missing).
# VEXEL_BUILD_DIR and VEXEL_WIN_BUILD_DIR pick the build directories;
# VEXEL_EXPORT_WINDOWS=0 leaves out the Windows executable;
# VEXEL_EXPORT_NO_BUILD=1 takes the builds as they are (the tests do).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"
WIN_BUILD="${VEXEL_WIN_BUILD_DIR:-$ROOT/build-windows}"
OUT="${1:-$ROOT/out/demo}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

# The font goes into the pack with the rest of demo/.
"$ROOT/demo/tools/install_font.sh"

# Builds what is missing or out of date (an existing build keeps its options).
VEXEL="$BUILD/platform/vexel"
if [ "${VEXEL_EXPORT_NO_BUILD:-0}" = "1" ]; then
	:
elif [ -f "$BUILD/build.ninja" ]; then
	ninja -C "$BUILD" -j "${VEXEL_JOBS:-$(nproc)}" vexel
else
	VEXEL_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh" -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF
fi

# An export opens no window and plays no sound.
"$VEXEL" -ad Dummy -path "$ROOT/demo" -export_pack "$OUT/coin_hop.pck"
"$VEXEL" -ad Dummy -path "$ROOT/demo" -export_exe "$OUT/coin_hop"
echo "export-demo: $OUT/coin_hop.pck"
echo "export-demo: $OUT/coin_hop (Linux)"

if [ "${VEXEL_EXPORT_WINDOWS:-1}" != "0" ]; then
	TEMPLATE="$WIN_BUILD/platform/vexel.exe"
	if [ "${VEXEL_EXPORT_NO_BUILD:-0}" = "1" ]; then
		:
	elif [ -f "$WIN_BUILD/build.ninja" ]; then
		ninja -C "$WIN_BUILD" -j "${VEXEL_JOBS:-$(nproc)}" vexel
	else
		VEXEL_WIN_BUILD_DIR="$WIN_BUILD" "$ROOT/scripts/build-windows.sh"
	fi
	"$VEXEL" -ad Dummy -path "$ROOT/demo" -export_exe "$OUT/coin_hop.exe" -export_template "$TEMPLATE"
	echo "export-demo: $OUT/coin_hop.exe (Windows)"
fi
