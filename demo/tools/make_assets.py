#!/usr/bin/python3
# Draws every picture of the game with Pillow and synthesises its sounds
# with sox (music encoded by oggenc). Re-runnable: it rewrites demo/assets/.
# The font is the DejaVu Sans Bold of fonts-dejavu-core: install_font.sh
# copies the installed file into demo/assets/fonts/ (not kept in git).
import os
import random
import shutil
import subprocess
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(os.path.dirname(HERE), "assets")
T = 32  # tile size

# The palette (the end-to-end test knows these colours too).
SKY = (104, 176, 232)
GRASS = (76, 176, 64)
GRASS_DARK = (52, 132, 44)
DIRT = (140, 92, 52)
DIRT_DARK = (112, 70, 40)
BRICK = (178, 78, 52)
MORTAR = (214, 190, 160)
WOOD = (196, 140, 72)
WOOD_DARK = (132, 88, 40)
GOLD = (255, 210, 40)
GOLD_DARK = (200, 140, 20)
BODY = (226, 64, 52)
SKIN = (250, 204, 160)
BLUE = (40, 72, 160)
OUTLINE = (30, 24, 36)
HUD = (24, 28, 48)


def out(*parts):
    p = os.path.join(ASSETS, *parts)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    return p


def tile_ground(d, x0, y0):
    d.rectangle([x0, y0, x0 + T - 1, y0 + T - 1], fill=DIRT)
    rnd = random.Random(7 + x0)
    for _ in range(10):
        x, y = x0 + rnd.randrange(2, T - 3), y0 + rnd.randrange(10, T - 3)
        d.rectangle([x, y, x + 1, y + 1], fill=DIRT_DARK)
    d.rectangle([x0, y0, x0 + T - 1, y0 + 7], fill=GRASS)
    for x in range(x0, x0 + T, 4):
        d.rectangle([x, y0 + 8, x + 1, y0 + 9], fill=GRASS_DARK)


def tile_dirt(d, x0, y0):
    d.rectangle([x0, y0, x0 + T - 1, y0 + T - 1], fill=DIRT)
    rnd = random.Random(11 + x0)
    for _ in range(12):
        x, y = x0 + rnd.randrange(2, T - 3), y0 + rnd.randrange(2, T - 3)
        d.rectangle([x, y, x + 1, y + 1], fill=DIRT_DARK)


def tile_brick(d, x0, y0):
    d.rectangle([x0, y0, x0 + T - 1, y0 + T - 1], fill=MORTAR)
    for row in range(4):
        off = 0 if row % 2 == 0 else 8
        for col in range(-1, 3):
            bx = x0 + off + col * 16
            l, r = max(bx + 1, x0), min(bx + 15, x0 + T - 1)
            if l < r:
                d.rectangle([l, y0 + row * 8 + 1, r, y0 + row * 8 + 6], fill=BRICK)


def tile_platform(d, x0, y0):
    d.rectangle([x0, y0, x0 + T - 1, y0 + 11], fill=WOOD)
    d.rectangle([x0, y0 + 10, x0 + T - 1, y0 + 11], fill=WOOD_DARK)
    d.line([x0, y0 + 5, x0 + T - 1, y0 + 5], fill=WOOD_DARK)


TILES = [tile_ground, tile_dirt, tile_brick, tile_platform]


def tileset():
    img = Image.new("RGBA", (T * len(TILES), T), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for i, f in enumerate(TILES):
        f(d, i * T, 0)
    img.save(out("tiles", "tileset.png"))


def player_frame(name, legs, arms_up=False, squash=0):
    img = Image.new("RGBA", (24, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # head
    d.rectangle([6, 1 + squash, 17, 11], fill=OUTLINE)
    d.rectangle([7, 2 + squash, 16, 10], fill=SKIN)
    d.rectangle([6, 1 + squash, 17, 4 + squash], fill=BODY)  # cap
    d.rectangle([14, 5 + squash, 15, 7 + squash], fill=OUTLINE)  # eye
    # body
    d.rectangle([4, 11, 19, 23], fill=OUTLINE)
    d.rectangle([5, 12, 18, 22], fill=BODY)
    d.rectangle([8, 17, 15, 22], fill=BLUE)
    # arms
    if arms_up:
        d.rectangle([1, 6, 4, 14], fill=SKIN)
        d.rectangle([19, 6, 22, 14], fill=SKIN)
    else:
        d.rectangle([1, 13, 4, 20], fill=SKIN)
        d.rectangle([19, 13, 22, 20], fill=SKIN)
    # legs: (left x, right x) offsets
    for lx in legs:
        d.rectangle([lx, 23, lx + 4, 31], fill=OUTLINE)
        d.rectangle([lx + 1, 23, lx + 3, 30], fill=BLUE)
    img.save(out("player", name))


def coin():
    for i, w in enumerate([7, 5, 2, 5]):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.ellipse([8 - w - 1, 0, 8 + w, 15], fill=GOLD_DARK)
        d.ellipse([8 - w, 1, 8 + w - 1, 14], fill=GOLD)
        if w > 3:
            d.rectangle([7, 4, 8, 11], fill=GOLD_DARK)
        img.save(out("items", "coin%d.png" % i))


def goal():
    img = Image.new("RGBA", (32, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([2, 0, 5, 63], fill=(220, 220, 230))
    d.polygon([(6, 2), (30, 10), (6, 18)], fill=(60, 200, 90))
    img.save(out("items", "flag.png"))


def crate():
    img = Image.new("RGBA", (28, 28), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 27, 27], fill=WOOD_DARK)
    d.rectangle([3, 3, 24, 24], fill=WOOD)
    d.line([3, 3, 24, 24], fill=WOOD_DARK, width=3)
    d.line([3, 24, 24, 3], fill=WOOD_DARK, width=3)
    img.save(out("items", "crate.png"))


def spikes():
    img = Image.new("RGBA", (32, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for i in range(4):
        d.polygon([(i * 8, 15), (i * 8 + 4, 1), (i * 8 + 7, 15)], fill=(150, 150, 164), outline=OUTLINE)
    img.save(out("items", "spikes.png"))


def backgrounds():
    far = Image.new("RGBA", (640, 240), (0, 0, 0, 0))
    d = ImageDraw.Draw(far)
    peaks = [(0, 150), (80, 60), (170, 140), (250, 40), (350, 150), (430, 80), (520, 130), (580, 70), (640, 150)]
    d.polygon([(0, 240)] + peaks + [(640, 240)], fill=(132, 150, 200))
    for x, y in peaks[1::2]:
        d.polygon([(x - 18, y + 22), (x, y), (x + 18, y + 22)], fill=(236, 240, 250))
    far.save(out("bg", "mountains.png"))
    near = Image.new("RGBA", (640, 160), (0, 0, 0, 0))
    d = ImageDraw.Draw(near)
    for cx, r in [(60, 90), (230, 70), (390, 110), (560, 80)]:
        d.ellipse([cx - r, 160 - r, cx + r, 160 + r], fill=(92, 164, 96))
    near.save(out("bg", "hills.png"))
    cloud = Image.new("RGBA", (96, 40), (0, 0, 0, 0))
    d = ImageDraw.Draw(cloud)
    for x, y, r in [(24, 24, 14), (46, 18, 18), (70, 24, 14)]:
        d.ellipse([x - r, y - r, x + r, y + r], fill=(250, 250, 255))
    d.rectangle([12, 24, 84, 38], fill=(250, 250, 255))
    cloud.save(out("bg", "cloud.png"))


def ui():
    icon = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(icon)
    d.ellipse([1, 1, 14, 14], fill=GOLD)
    d.rectangle([7, 4, 8, 11], fill=GOLD_DARK)
    icon.save(out("ui", "coin_icon.png"))
    heart = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(heart)
    d.ellipse([1, 2, 8, 9], fill=BODY)
    d.ellipse([7, 2, 14, 9], fill=BODY)
    d.polygon([(1, 6), (14, 6), (8, 14)], fill=BODY)
    heart.save(out("ui", "heart.png"))
    hud = Image.new("RGBA", (220, 40), HUD + (255,))
    d = ImageDraw.Draw(hud)
    d.rectangle([0, 0, 219, 39], outline=GOLD, width=2)
    hud.save(out("ui", "hud.png"))
    panel = Image.new("RGBA", (320, 200), HUD + (235,))
    d = ImageDraw.Draw(panel)
    d.rectangle([0, 0, 319, 199], outline=GOLD, width=3)
    panel.save(out("ui", "panel.png"))
    logo = Image.new("RGBA", (240, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(logo)
    for i in range(6):
        tile_ground(d, i * 40, 8) if i < 6 else None
    logo.save(out("ui", "logo_ground.png"))


def sox(*args):
    subprocess.run(["sox", "-R"] + list(args), check=True)


def sounds():
    os.makedirs(out("sfx", "x"), exist_ok=True) if False else os.makedirs(os.path.join(ASSETS, "sfx"), exist_ok=True)
    r = ["-r", "22050", "-c", "1", "-b", "16"]
    sox("-n", *r, out("sfx", "jump.wav"), "synth", "0.18", "square", "330-880", "vol", "0.35", "fade", "0", "0.18", "0.06")
    sox("-n", *r, out("sfx", "coin.wav"), "synth", "0.08", "square", "988", "vol", "0.3", ":",
        "synth", "0.22", "square", "1319", "vol", "0.3", "fade", "0", "0.22", "0.12")
    sox("-n", *r, out("sfx", "hit.wav"), "synth", "0.3", "brownnoise", "vol", "0.6", "fade", "0", "0.3", "0.2")
    sox("-n", *r, out("sfx", "click.wav"), "synth", "0.04", "sine", "1500", "vol", "0.3", "fade", "0", "0.04", "0.03")
    # The music: an arpeggio over a bass line, four bars at 120 bpm, looped.
    tmp = os.path.join(ASSETS, "sfx", "music_tmp")
    os.makedirs(tmp, exist_ok=True)
    notes = {"C4": 261.63, "E4": 329.63, "G4": 392.0, "A3": 220.0, "C5": 523.25, "F4": 349.23, "A4": 440.0, "D4": 293.66, "B3": 246.94}
    bars = [("C4", ["C4", "E4", "G4", "C5"]), ("A3", ["A3", "C4", "E4", "A4"]),
            ("F4", ["F4", "A4", "C5", "A4"]), ("G4", ["G4", "B3", "D4", "G4"])]
    parts = []
    for b, (bass, arp) in enumerate(bars):
        lead = os.path.join(tmp, "lead%d.wav" % b)
        args = []
        for i, n in enumerate(arp * 2):
            if i:
                args.append(":")
            args += ["synth", "0.25", "triangle", str(notes[n]), "vol", "0.25", "fade", "0", "0.25", "0.08"]
        sox("-n", "-r", "22050", "-c", "1", "-b", "16", lead, *args)
        low = os.path.join(tmp, "bass%d.wav" % b)
        sox("-n", "-r", "22050", "-c", "1", "-b", "16", low, "synth", "2.0", "sine", str(notes[bass] / 2), "vol", "0.3", "fade", "0.02", "2.0", "0.3")
        mixed = os.path.join(tmp, "bar%d.wav" % b)
        sox("-m", lead, low, mixed)
        parts.append(mixed)
    song = os.path.join(tmp, "song.wav")
    sox(*parts, "-c", "2", song)
    subprocess.run(["oggenc", "-Q", "-q", "2", "-s", "1", "-o", out("sfx", "music.ogg"), song], check=True)
    shutil.rmtree(tmp)


def font():
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "install_font.sh")], check=True)


def main():
    tileset()
    player_frame("idle0.png", [6, 13])
    player_frame("idle1.png", [6, 13], squash=1)
    player_frame("walk0.png", [3, 15])
    player_frame("walk1.png", [8, 11])
    player_frame("jump0.png", [4, 15], arms_up=True)
    coin()
    goal()
    crate()
    spikes()
    backgrounds()
    ui()
    sounds()
    font()
    return 0


if __name__ == "__main__":
    sys.exit(main())
