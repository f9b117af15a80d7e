#!/usr/bin/python3
# The default theme drawn with numpy from the theme's documented values
# (palette, borders, margins and icons of the default theme), for the
# fixture tests/fixtures/projects/theme_pixels: "render SCALE OUT.png" and
# "compare SHOT.png REF.png [DIFF.png]".
import sys

import numpy as np
from PIL import Image

W, H = 480, 400

BACKGROUND = (0.17, 0.19, 0.23)
BORDER = (0.10, 0.11, 0.14)
ACCENT = (0.40, 0.62, 0.98)
BUTTON_NORMAL = (0.24, 0.27, 0.33)
FIELD_BACKGROUND = (0.12, 0.13, 0.16)
TRACK = (0.10, 0.11, 0.14)
GRABBER = (0.78, 0.80, 0.84)


class Canvas:
    def __init__(self):
        self.img = np.zeros((H, W, 3))

    def rect(self, x, y, w, h, color, alpha=1.0):
        x0, y0 = max(0, int(x)), max(0, int(y))
        x1, y1 = min(W, int(x + w)), min(H, int(y + h))
        if x1 <= x0 or y1 <= y0:
            return
        c = np.array(color)
        self.img[y0:y1, x0:x1] = self.img[y0:y1, x0:x1] * (1 - alpha) + c * alpha

    def flat(self, x, y, w, h, bg, border, border_size, draw_bg=True):
        # Rings of the border colour inward, then the background.
        for _ in range(border_size):
            if w <= 0 or h <= 0:
                return
            self.rect(x, y, w, 1, border)
            if h > 1:
                self.rect(x, y + h - 1, w, 1, border)
            if h > 2:
                self.rect(x, y + 1, 1, h - 2, border)
                if w > 1:
                    self.rect(x + w - 1, y + 1, 1, h - 2, border)
            x, y, w, h = x + 1, y + 1, w - 2, h - 2
        if draw_bg and w > 0 and h > 0:
            self.rect(x, y, w, h, bg)

    def icon(self, x, y, s, rects):
        # Rectangles in units of the unscaled icon, scaled and rounded.
        for rx, ry, rw, rh, color in rects:
            x0, y0 = round(rx * s), round(ry * s)
            x1, y1 = round((rx + rw) * s), round((ry + rh) * s)
            self.rect(x + x0, y + y0, x1 - x0, y1 - y0, color)


def render(s):
    px = lambda v: round(v * s)
    line = max(1, px(1))
    c = Canvas()
    # Panel
    c.flat(0, 0, W, H, BACKGROUND, BORDER, line)
    # Buttons: normal, and focused (a ring in the accent colour on top)
    c.flat(20, 20, 120, 60, BUTTON_NORMAL, BORDER, line)
    c.flat(160, 20, 120, 60, BUTTON_NORMAL, BORDER, line)
    c.flat(160, 20, 120, 60, None, ACCENT, line, draw_bg=False)
    # Line edit
    c.flat(20, 100, 400, 60, FIELD_BACKGROUND, BORDER, line)
    # Progress bar at 40%: the fill keeps its margins' width at least
    c.flat(20, 180, 240, 50, TRACK, BORDER, line)
    fg_min = px(2) + px(2)
    fw = int(np.floor(0.4 * (240 - fg_min))) + fg_min
    c.rect(20, 180, fw, 50, ACCENT)
    # Slider at 50%: a track as high as its margins, filled up to the
    # grabber's centre, the grabber centred on the height
    gw, gh = round(12 * s), round(16 * s)
    th = px(3) + px(3)
    ty = 250 + int(np.floor((40 - th) / 2))
    c.flat(20, ty, 240, th, TRACK, BORDER, line)
    gx = int(np.floor(0.5 * (240 - gw)))
    c.rect(20, ty, gx + gw / 2, th, ACCENT)
    c.icon(20 + gx, 250 + int(np.floor((40 - gh) / 2)), s, [(0, 0, 12, 16, BORDER), (1, 1, 10, 14, GRABBER)])
    # Check boxes: the box at the left of the content area, centred on it
    m = px(4)
    for x, checked in ((20, False), (110, True)):
        area_h = 60 - 2 * m
        iy = 310 + m + int(np.floor((area_h - round(16 * s)) / 2))
        rects = [(0, 0, 16, 16, BORDER), (1, 1, 14, 14, FIELD_BACKGROUND)]
        if checked:
            rects.append((4, 4, 8, 8, ACCENT))
        c.icon(x + m, iy, s, rects)
    return c.img


def main():
    if sys.argv[1] == "render":
        img = render(float(sys.argv[2]))
        Image.fromarray(np.round(img * 255).astype(np.uint8), "RGB").save(sys.argv[3])
        return 0
    if sys.argv[1] == "compare":
        shot = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
        ref = np.asarray(Image.open(sys.argv[3]).convert("RGB")).astype(int)
        if shot.shape != ref.shape:
            print("size %s != %s" % (shot.shape, ref.shape))
            return 1
        diff = np.abs(shot - ref).max(axis=2)
        # Flat colours: a pixel matches within 3 of 255 in every channel.
        bad = diff > 3
        print("mismatched=%d (%.4f%%) max=%d" % (bad.sum(), bad.mean() * 100, diff.max()))
        if len(sys.argv) > 4:
            Image.fromarray((bad * 255).astype(np.uint8)).save(sys.argv[4])
        return 0 if bad.mean() < 0.0005 else 1
    print("usage: theme_reference.py render SCALE OUT | compare SHOT REF [DIFF]")
    return 2


if __name__ == "__main__":
    sys.exit(main())
