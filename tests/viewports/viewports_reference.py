#!/usr/bin/python3
"""Reference picture of tests/fixtures/viewports/screen_rects, computed with
numpy from the geometry of its scene and script (no engine code).

  viewports_reference.py render OUT.png

The window is cleared to the project's clear colour, the main scene's
backdrop is drawn on it, then each viewport lands in its screen rectangle:
its area cleared to the clear colour and its own items drawn inside it,
offset by the rectangle's position. The render target is 40x30 pixels and
is copied to a screen rectangle of the same size, so its texels map to
pixels one to one.
"""
import sys

import numpy as np
from PIL import Image

W, H = 160, 120


def rgb(r, g, b):
    return tuple(int(round(c * 255)) for c in (r, g, b))


CLEAR = rgb(0.2, 0.2, 0.2)


def fill(img, x, y, w, h, color):
    img[y:y + h, x:x + w] = color


def render():
    img = np.zeros((H, W, 3), dtype=np.uint8)
    fill(img, 0, 0, W, H, CLEAR)
    # Main/Backdrop at (4, 4), 152x112.
    fill(img, 4, 4, 152, 112, rgb(0.8, 0.1, 0.1))
    # Inset: screen rectangle (20, 20, 50, 40); its Square at (5, 10), 20x15.
    fill(img, 20, 20, 50, 40, CLEAR)
    fill(img, 20 + 5, 20 + 10, 20, 15, rgb(0.1, 0.8, 0.1))
    # Target: 40x30 texture shown at (100, 60); its Square at (8, 6), 20x12.
    fill(img, 100, 60, 40, 30, CLEAR)
    fill(img, 100 + 8, 60 + 6, 20, 12, rgb(0.1, 0.1, 0.8))
    return img


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "render":
        Image.fromarray(render()).save(sys.argv[2])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
