#!/usr/bin/env bash
# Moving 32x32 sprites at 1,000, 10,000 and 50,000: the engine's rendering
# server (bench_canvas) and LOVE (Debian's love) side by side in one Xvfb
# at 1024x768 with software GL and vsync off, pinned to the same cores.
# Prints one table. BUILD picks the build directory (default: build/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
CORES="${VEXEL_BENCH_CORES:-0-3}"
if [ -z "${VEXEL_IN_XVFB:-}" ]; then
	exec env VEXEL_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=x11 vblank_mode=0
OUT="$(mktemp -d)"
taskset -c "$CORES" "$BUILD/bench/bench_canvas" --benchmark_format=csv >"$OUT/vexel.csv" 2>/dev/null
printf "%-8s %12s %12s %8s %14s %12s %12s\n" sprites vexel_fps love_fps ratio draw_cpu_ms draw_calls allocs/frame
for n in 1000 10000 50000; do
	love_fps=$(taskset -c "$CORES" love "$ROOT/bench/love_sprites" "$n" 4 2>/dev/null | sed -n 's/.*fps=\([0-9.]*\).*/\1/p' | tail -1)
	line=$(grep "BM_MovingSprites/$n/" "$OUT/vexel.csv" | head -1)
	python3 - "$n" "$love_fps" "$line" <<'PY'
import sys
n, love, line = sys.argv[1], float(sys.argv[2] or 0), sys.argv[3]
cols = line.split(",")
# name,iterations,real_time,cpu_time,time_unit,bytes,items,label,error_occurred,error_message,<counters...>
vals = {k: v for k, v in zip(["allocs_per_frame", "draw_calls", "draw_cpu_ms", "fps", "items"], cols[10:15])}
fps = float(vals.get("fps") or 0)
print("%-8s %12.1f %12.1f %8.2f %14.3f %12s %12s" % (n, fps, love, fps / love if love else 0, float(vals["draw_cpu_ms"]), vals["draw_calls"], vals["allocs_per_frame"]))
PY
done
# Start-up to the first presented frame: the engine with a project of no
# scene (its first frame is the default clear colour) against LOVE clearing
# to the same grey; the median of five launches each.
mkdir -p "$OUT/project"
printf '[application]\n\nname="vexel-first-frame"\n\n[display]\n\nwidth=1024\nheight=768\nuse_vsync=false\n' >"$OUT/project/engine.cfg"
median() { sort -n | sed -n 3p; }
vexel_ms=$(for i in 1 2 3 4 5; do XDG_DATA_HOME="$OUT" taskset -c "$CORES" python3 "$ROOT/bench/first_frame.py" vexel-first-frame 77,77,77 -- "$BUILD/platform/vexel" -path "$OUT/project"; done | median)
love_ms=$(for i in 1 2 3 4 5; do taskset -c "$CORES" python3 "$ROOT/bench/first_frame.py" love-first-frame 77,77,77 -- love "$ROOT/bench/love_first_frame"; done | median)
python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[2]); print('start-up to first frame: vexel %.1f ms, love %.1f ms, ratio %.2f' % (v, l, v / l))" "$vexel_ms" "$love_ms"
rm -rf "$OUT"
