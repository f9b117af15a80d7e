#!/usr/bin/env bash
# The game's font is DejaVu Sans Bold from Debian's fonts-dejavu-core
# package. It is not kept in the repository: this copies the installed file
# into demo/assets/fonts/ (ignored by git) so the project, and any pack made
# from it, carries it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SRC=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
DEST="$ROOT/assets/fonts/DejaVuSans-Bold.ttf"
if [ -f "$DEST" ]; then
	exit 0
fi
if [ ! -f "$SRC" ]; then
	echo "install_font: $SRC is missing: install the fonts-dejavu-core package (scripts/setup-deps.sh does)" >&2
	exit 1
fi
mkdir -p "$(dirname "$DEST")"
cp "$SRC" "$DEST"
