#!/usr/bin/env python3
# Draws the engine's built-in boot splash and window icon: a rounded
# hexagonal badge with a stylised "V" made of two bars, on a transparent
# background (the splash also carries the name below the badge, drawn from
# blocks so no font file is needed). Writes splash.png and icon.png next to
# this script; the build embeds them in the binary.
#   python3 make_boot_images.py
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
BADGE = (52, 96, 160, 255)
BADGE_EDGE = (30, 58, 104, 255)
MARK = (246, 248, 252, 255)
TEXT = (60, 66, 80, 255)

# 5x7 block letters for the name.
LETTERS = {
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}


def hexagon(cx, cy, r):
    return [(cx + r * math.cos(math.radians(60 * i - 90)), cy + r * math.sin(math.radians(60 * i - 90))) for i in range(6)]


def badge(size, supersample=4):
    s = size * supersample
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2
    d.polygon(hexagon(c, c, s * 0.49), fill=BADGE_EDGE)
    d.polygon(hexagon(c, c, s * 0.43), fill=BADGE)
    # The "V": two slanted bars meeting at the bottom.
    w = s * 0.085
    top, bottom = s * 0.27, s * 0.73
    left, right = s * 0.30, s * 0.70
    d.line([(left, top), (c, bottom)], fill=MARK, width=int(w * 2))
    d.line([(right, top), (c, bottom)], fill=MARK, width=int(w * 2))
    d.ellipse([c - w, bottom - w, c + w, bottom + w], fill=MARK)
    return img.resize((size, size), Image.LANCZOS)


def name(text, block):
    width = len(text) * 6 * block - block
    img = Image.new("RGBA", (width, 7 * block), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for i, ch in enumerate(text):
        for y, row in enumerate(LETTERS[ch]):
            for x, bit in enumerate(row):
                if bit == "1":
                    x0 = i * 6 * block + x * block
                    d.rectangle([x0, y * block, x0 + block - 1, y * block + block - 1], fill=TEXT)
    return img


def main():
    icon = badge(64)
    icon.save(os.path.join(HERE, "icon.png"), optimize=True)

    splash = Image.new("RGBA", (320, 240), (0, 0, 0, 0))
    mark = badge(150)
    splash.alpha_composite(mark, ((320 - 150) // 2, 24))
    label = name("VEXEL", 5)
    splash.alpha_composite(label, ((320 - label.width) // 2, 190))
    splash.save(os.path.join(HERE, "splash.png"), optimize=True)


main()
