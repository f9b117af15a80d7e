#!/usr/bin/env python3
"""Reference pictures of the 2D node fixture scenes, computed from their
geometry with numpy (independently of the engine), and the comparison of a
screenshot with one.

  nodes2d_reference.py render SCENE OUT.png
  nodes2d_reference.py compare SHOT.png REF.png
  nodes2d_reference.py identical SHOT.png SHOT.png
"""
import sys

import numpy as np
from PIL import Image

# The fixture textures: blocks of 4x4 pixels in two colours of a palette.
PALETTES = {
    1: ((230, 40, 40), (250, 220, 30)),
    2: ((30, 200, 60), (20, 40, 160)),
    3: ((240, 240, 240), (200, 60, 200)),
    4: ((255, 0, 0), (255, 0, 0)),
    5: ((0, 255, 0), (0, 255, 0)),
    6: ((0, 0, 255), (0, 0, 255)),
    7: ((60, 160, 220), (20, 90, 140)),
    8: ((120, 80, 40), (90, 200, 90)),
}
CLEAR = (0.1, 0.1, 0.1)
W, H = 160, 120


def texture(k, w, h):
    a, b = PALETTES[k]
    t = np.zeros((h, w, 3), dtype=np.uint8)
    for y in range(h):
        for x in range(w):
            t[y, x] = a if ((x // 4) + (y // 4)) % 2 == 0 else b
            if k == 7 and x < 6:
                t[y, x] = (250, 250, 250)  # marks where each repetition starts
    return t


def blit(img, tex, x0, y0, sx, sy, flip_h=False):
    """Nearest sampling of tex drawn with its top-left at (x0, y0) and each
    texel sx by sy pixels; pixel centres decide coverage."""
    th, tw = tex.shape[:2]
    for py in range(H):
        v = (py + 0.5 - y0) / sy
        if v < 0 or v >= th:
            continue
        for px in range(W):
            u = (px + 0.5 - x0) / sx
            if u < 0 or u >= tw:
                continue
            ui = int(u)
            if flip_h:
                ui = tw - 1 - ui
            img[py, px] = tex[int(v), ui]


def scene_camera_sprites():
    img = np.zeros((H, W, 3), dtype=np.uint8)
    img[:, :] = [round(c * 255) for c in CLEAR]
    # The camera sits on the player at (70, 60): the world moves by the
    # screen centre minus that.
    cam = (W / 2 - 70, H / 2 - 60)

    def world(x, y):
        return x + cam[0], y + cam[1]

    # Sprite A: 16x8 texture 1, centred at (60, 50), scale 2.
    x, y = world(60 - 16, 50 - 8)
    blit(img, texture(1, 16, 8), x, y, 2, 2)
    # Sprite B: region (4, 0, 8, 8) of 16x16 texture 2, flipped, top-left at (100, 70).
    x, y = world(100, 70)
    blit(img, texture(2, 16, 16)[0:8, 4:12], x, y, 1, 1, flip_h=True)
    # Sprite C: frame 3 of a 2x2 sheet of 16x16 texture 3, top-left at (30, 90), scale 3.
    x, y = world(10, 80)
    blit(img, texture(3, 16, 16)[8:16, 8:16], x, y, 3, 3)
    # AnimatedSprites: one played to its last frame (blue), one stopped on
    # frame 1 (green), 8x8 each.
    x, y = world(110, 10)
    blit(img, texture(6, 8, 8), x, y, 1, 1)
    x, y = world(125, 10)
    blit(img, texture(5, 8, 8), x, y, 1, 1)
    # HUD on a canvas layer, not moved by the camera.
    blit(img, texture(1, 16, 8), 2, 2, 1, 1)
    return img


def scene_parallax():
    img = np.zeros((H, W, 3), dtype=np.uint8)
    img[:, :] = [round(c * 255) for c in CLEAR]
    cam_x = 200 - W / 2  # the camera's left edge in the world
    # Far layer: motion scale 0.5, a 160x32 strip of texture 7 at y 10,
    # repeated every 160 pixels.
    far = texture(7, 160, 32)
    shift = -cam_x * 0.5
    x = (shift % 160) - 160
    while x < W:
        blit(img, far, x, 10, 1, 1)
        x += 160
    # Near layer: motion scale 1, texture 8 of 32x16 at (150, 80) of the world.
    blit(img, texture(8, 32, 16), 150 - cam_x, 80, 1, 1)
    return img


def scene_lights():
    img = np.zeros((H, W, 3), dtype=np.uint8)
    img[:, :] = [round(c * 255) for c in CLEAR]
    # The floor: 16x16 texture 3 at scale 10.
    blit(img, texture(3, 16, 16), 0, 0, 10, 10)
    floor = img.astype(float) / 255
    out = floor.copy()
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5, ys + 0.5
    # The lamp: solid green 8x8 at scale 8 centred on (50, 60), adding the
    # floor times green; the wall from (70, 40) to (70, 80) shadows the
    # pixels whose path from (50, 60) crosses it.
    lit = (px >= 50 - 32) & (px < 50 + 32) & (py >= 60 - 32) & (py < 60 + 32)
    t = (70 - 50) / np.where(px - 50 == 0, 1e-9, px - 50)
    cross_y = 60 + t * (py - 60)
    shadow = (t > 0) & (t < 1) & (cross_y >= 40) & (cross_y <= 80)
    add = lit & ~shadow
    out[add, 1] = np.minimum(out[add, 1] + floor[add, 1], 1)
    # The shade: solid blue 8x8 at scale 6 centred on (120, 60), taking the
    # floor's blue away.
    sub = (px >= 120 - 24) & (px < 120 + 24) & (py >= 60 - 24) & (py < 60 + 24)
    out[sub, 2] = np.maximum(out[sub, 2] - floor[sub, 2], 0)
    img = np.round(out * 255).astype(np.uint8)
    # The badge: texture 1 at (40, 90), scale 2, inverted and unlit.
    blit(img, 255 - texture(1, 16, 8), 40, 90, 2, 2)
    return img


def blocks_texture():
    """draw_script's blocks.png: four 4x4 quadrants."""
    q = ((230, 40, 40), (250, 220, 30), (30, 200, 60), (20, 40, 160))
    t = np.zeros((8, 8, 3), dtype=np.uint8)
    for y in range(8):
        for x in range(8):
            t[y, x] = q[(y // 4) * 2 + x // 4]
    return t


def scene_draw_script():
    img = np.zeros((H, W, 3), dtype=float)
    img[:, :] = [round(c * 255) for c in CLEAR]
    ys, xs = np.mgrid[0:H, 0:W]
    px, py = xs + 0.5, ys + 0.5
    tex = blocks_texture().astype(float)

    def box(x0, y0, w, h):
        return (px >= x0) & (px < x0 + w) & (py >= y0) & (py < y0 + h)

    def fill(mask, c):
        img[mask] = c

    # The main node's _draw, in order.
    fill(box(4, 4, 20, 12), (255, 0, 0))
    fill(box(4, 21, 36, 2), (0, 255, 0))  # the line, 2 wide about y 22
    fill((px - 40) ** 2 + (py - 12) ** 2 < 64, (0, 0, 255))
    m = box(56, 4, 8, 8)
    img[m] = tex[(ys[m] - 4), (xs[m] - 56)]
    m = box(68, 4, 24, 16)  # tiled
    img[m] = tex[(ys[m] - 4) % 8, (xs[m] - 68) % 8]
    m = box(96, 4, 16, 16)  # the region (2, 2, 4, 4) scaled by 4
    img[m] = tex[2 + (ys[m] - 4) // 4, 2 + (xs[m] - 96) // 4]
    m = box(4, 30, 32, 16)  # UVs 0..1 over 32x16
    img[m] = tex[((py[m] - 30) / 16 * 8).astype(int), ((px[m] - 4) / 32 * 8).astype(int)]
    m = box(40, 30, 32, 16)  # red on the left edge, green on the right
    t = (px[m] - 40) / 32
    img[m] = np.stack([255 * (1 - t), 255 * t, 0 * t], axis=1)
    fill((px >= 76) & (py >= 30) & ((px - 76) + (py - 30) <= 16), (255, 255, 0))
    fill(box(96, 30, 8, 16), (0, 255, 255))
    fill(box(126, 30, 8, 16), (255, 0, 255))  # 8x4 turned a quarter, doubled
    # Children: OnTop (z 1) over Below.
    fill(box(12, 64, 16, 16), (0, 255, 0))
    # The YSort draws Higher (y 58), then Lower (y 66) over it.
    fill(box(48, 58, 16, 16), (255, 255, 0))
    fill(box(40, 66, 16, 16), (0, 0, 255))
    img[box(72, 56, 12, 12)] = img[box(72, 56, 12, 12)] * 0.5 + 255 * 0.5
    fill(box(88, 56, 12, 12), (255, 127.5, 0))
    fill(box(104, 56, 52, 16), (102, 102, 102))
    img[box(106, 56, 14, 16)] += (102, 0, 0)  # adds
    img[box(122, 56, 14, 16)] -= (0, 102, 0)  # subtracts
    img[box(138, 56, 14, 16)] *= (0.5, 1, 0.5)  # multiplies
    fill(box(4, 86, 16, 16), (127.5, 255, 255))  # the parent's modulate
    fill(box(4, 56, 16, 16), (255, 0, 0))  # z 1: last
    return np.clip(np.round(img), 0, 255).astype(np.uint8)


SCENES = {"camera_sprites": scene_camera_sprites, "parallax": scene_parallax, "lights": scene_lights,
          "draw_script": scene_draw_script}


def main():
    if sys.argv[1] == "render":
        Image.fromarray(SCENES[sys.argv[2]](), "RGB").save(sys.argv[3])
        return 0
    if sys.argv[1] == "compare":
        shot = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
        ref = np.asarray(Image.open(sys.argv[3]).convert("RGB")).astype(int)
        if shot.shape != ref.shape:
            print("size %s != %s" % (shot.shape, ref.shape))
            return 1
        bad = np.abs(shot - ref).max(axis=2) > 24
        # Edges may fall a pixel either way: a pixel counts as wrong only
        # when no neighbour of the reference matches it.
        really_bad = bad.copy()
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                shifted = np.roll(np.roll(ref, dy, axis=0), dx, axis=1)
                really_bad &= np.abs(shot - shifted).max(axis=2) > 24
        print("mismatched=%d differing=%d" % (really_bad.sum(), bad.sum()))
        return 0 if really_bad.sum() <= 4 and bad.sum() < 0.03 * bad.size else 1
    if sys.argv[1] == "identical":
        a = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
        b = np.asarray(Image.open(sys.argv[3]).convert("RGB")).astype(int)
        if a.shape != b.shape:
            print("size %s != %s" % (a.shape, b.shape))
            return 1
        print("differing=%d" % (a != b).any(axis=2).sum())
        return 0 if (a == b).all() else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
