#!/usr/bin/env python3
"""The picture a small tile map should show, computed with numpy from the
cells and the tile regions (independently of the engine), and the
comparison of a screenshot with it.

  tilemap_reference.py render CELLS.txt OUT.png
  tilemap_reference.py compare SHOT.png REF.png

CELLS.txt: a first line "W H CLEAR_R CLEAR_G CLEAR_B ORIGIN_X ORIGIN_Y CELL"
and one line "X Y TILE FLIP_X FLIP_Y TRANSPOSE" per cell, in drawing order.
Tile i is the 16 x 16 region at (16 i, 0) of a texture whose texel (x, y)
is (40 + 3x, 40 + 6y, 200) modulo 256.
"""
import sys

import numpy as np
from PIL import Image

TILE = 16


def tile_image(i):
    t = np.zeros((TILE, TILE, 3), dtype=np.uint8)
    for y in range(TILE):
        for x in range(TILE):
            tx = TILE * i + x
            t[y, x] = ((40 + 3 * tx) % 256, (40 + 6 * y) % 256, 200)
    return t


def render(cells_path, out_path):
    with open(cells_path) as f:
        lines = [l.split() for l in f if l.strip()]
    w, h, cr, cg, cb, ox, oy, cell = (int(v) for v in lines[0])
    img = np.zeros((h, w, 3), dtype=np.uint8)
    img[:, :] = (cr, cg, cb)
    for x, y, tile, fx, fy, tr in ((int(v) for v in l) for l in lines[1:]):
        t = tile_image(tile)
        if tr:
            t = t.transpose(1, 0, 2)
        if fx:
            t = t[:, ::-1]
        if fy:
            t = t[::-1, :]
        x0, y0 = ox + x * cell, oy + y * cell
        for j in range(TILE):
            for i in range(TILE):
                px, py = x0 + i, y0 + j
                if 0 <= px < w and 0 <= py < h:
                    img[py, px] = t[j, i]
    Image.fromarray(img).save(out_path)
    return 0


def compare(shot_path, ref_path):
    shot = np.asarray(Image.open(shot_path).convert("RGB")).astype(int)
    ref = np.asarray(Image.open(ref_path).convert("RGB")).astype(int)
    if shot.shape != ref.shape:
        print("size differs: shot %s, reference %s" % (shot.shape, ref.shape))
        return 1
    bad = np.abs(shot - ref).max(axis=2) > 12
    count = int(bad.sum())
    if count > 0:
        ys, xs = np.nonzero(bad)
        print("%d pixels differ, first at (%d, %d): shot %s, reference %s"
              % (count, xs[0], ys[0], shot[ys[0], xs[0]], ref[ys[0], xs[0]]))
        return 1
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "render":
        return render(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        return compare(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
