#!/usr/bin/python3
# Writes the level's tiles: the tile set of the generated tileset.png
# (demo/assets/tiles/tileset.tres, with a collision box per solid tile) and
# the TileMap's tile_data in demo/scenes/level.tscn, from the map below.
# Re-runnable; the rest of level.tscn is left as it is.
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.dirname(HERE)
T = 32  # tile size, as in make_assets.py

# The tiles of tileset.png, left to right (make_assets.py's TILES):
# id, name, map character, region height, texture offset y, solid box
# (half extents) or None. The platform is a thin plank drawn 10 pixels
# down its cell, so its top is within a jump of the ground.
TILES = [
    (0, "ground", "=", T, 0, (16, 16)),
    (1, "dirt", "#", T, 0, (16, 16)),
    (2, "brick", "B", T, 0, (16, 16)),
    (3, "platform", "-", 12, 10, (16, 6)),
]

# The level, one character a cell (60 x 14 cells of 32 pixels; the map is
# placed 2 pixels down, so the grass is at y 386 as the player expects).
# '.' is an empty cell.
LEVEL = """
............................................................
............................................................
............................................................
............................................................
............................................................
............................................................
............................................................
...............................................BBB..........
............................................................
...........----...........----.......BBB....................
............................................................
............................................................
============================================================
############################################################
"""


def tile_data(rows):
    ids = {t[2]: t[0] for t in TILES}
    data = []
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == ".":
                continue
            if ch not in ids:
                sys.exit("make_level: unknown tile %r at %d,%d" % (ch, x, y))
            data += [(y << 16) | (x & 0xFFFF), ids[ch]]
    return data


def tileset_text():
    shapes = []  # one shape resource per distinct box
    lines = []
    for tid, name, _, h, off, box in TILES:
        lines.append('%d/name = "%s"' % (tid, name))
        lines.append("%d/texture = ExtResource( 1 )" % tid)
        lines.append("%d/region = Rect2( %d, 0, %d, %d )" % (tid, tid * T, T, h))
        if off:
            lines.append("%d/tex_offset = Vector2( 0, %d )" % (tid, off))
        if box:
            if box not in shapes:
                shapes.append(box)
            lines.append("%d/shape_offset = Vector2( %d, %d )" % (tid, box[0], box[1]))
            lines.append("%d/shapes = [ SubResource( %d ) ]" % (tid, shapes.index(box) + 1))
    head = ["; The level's tiles: regions of tileset.png, a collision box on each.",
            "; Written by demo/tools/make_level.py.",
            '[vx_resource type="TileSet" load_steps=%d format=1]' % (len(shapes) + 2), "",
            '[ext_resource path="res://assets/tiles/tileset.png" type="Texture" id=1]', ""]
    for i, (ex, ey) in enumerate(shapes):
        head += ['[sub_resource type="RectangleShape2D" id=%d]' % (i + 1), "",
                 "extents = Vector2( %d, %d )" % (ex, ey), ""]
    return "\n".join(head + ["[resource]", ""] + lines) + "\n"


def main():
    rows = [r for r in LEVEL.strip("\n").split("\n")]
    with open(os.path.join(DEMO, "assets", "tiles", "tileset.tres"), "w") as f:
        f.write(tileset_text())
    scene = os.path.join(DEMO, "scenes", "level.tscn")
    with open(scene) as f:
        text = f.read()
    line = "tile_data = IntArray( %s )" % ", ".join(str(v) for v in tile_data(rows))
    text, n = re.subn(r"^tile_data = IntArray\(.*\)$", lambda m: line, text, flags=re.M)
    if n != 1:
        sys.exit("make_level: level.tscn needs one 'tile_data = IntArray( ... )' line in its TileMap")
    with open(scene, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
