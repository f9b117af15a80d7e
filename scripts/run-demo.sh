#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the demo project that
# ships in demo/. Extra arguments go to the engine (for example -v).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VEXEL_BUILD_DIR:-$ROOT/build}"

"$ROOT/scripts/setup-deps.sh"
"$ROOT/scripts/build.sh" -DVEXEL_TESTS=OFF -DVEXEL_BENCH=OFF
exec "$BUILD/platform/vexel" -path "$ROOT/demo" "$@"
