#!/usr/bin/env python3
"""Regenerates the four files in resources/: three 128 x 128 sprites and the voice clip, and the
two expressions in resources/expressions/ (a blushing and a surprised head).

Every sprite turns about its bottom centre (64, 128) and extends upward from there; pure white
is the transparent background. The face is not in the head image: the program draws it, eyes
100 px and mouth 65 px above the head's bottom centre. The clip needs espeak-ng and sox.
Run from the repository root: python3 tools/makeassets.py

With the word `examples` it writes the two example figures under examples/ instead: a one-image
character whose eyes and mouth are images, and a fox whose tail and ears swing on springs.
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SIZE = 128
WHITE = (255, 255, 255)
SHIRT = (66, 133, 204)
SHIRT_DARK = (34, 78, 138)
SHIRT_LIGHT = (118, 172, 230)
SKIN = (244, 200, 160)
SKIN_DARK = (176, 120, 84)
CHEEK = (240, 150, 140)
BLUSH = (232, 96, 104)
EYE_WHITE = (250, 250, 250)  # pure white would be transparent
OPEN_MOUTH = (122, 34, 40)

TEXT = (
    "Hello there! I am a little figure made of eight pieces. "
    "Hold a mouse button and I will reach for your pointer. "
    "Press space to give me a shake, and F to make me hold still. "
    "N and M move my eyebrows. Thank you for visiting, and have a lovely day!"
)


def canvas():
    return [[WHITE] * SIZE for _ in range(SIZE)]


def disc(img, cx, cy, r, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = colour


def capsule(img, cx, top, bottom, r, colour):
    """A vertical bar of half-width r with round ends at rows top + r and bottom - r."""
    for y in range(SIZE):
        for x in range(SIZE):
            yc = min(max(y + 0.5, top + r), bottom - r)
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - yc) ** 2 <= r * r:
                img[y][x] = colour


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(y0, 0), min(y1, SIZE)):
        for x in range(max(x0, 0), min(x1, SIZE)):
            img[y][x] = colour


def body_image():
    img = canvas()
    capsule(img, 64, 2, 140, 23, SHIRT_DARK)
    capsule(img, 64, 4, 140, 21, SHIRT)
    capsule(img, 58, 12, 140, 5, SHIRT_LIGHT)
    return img


def arm_image():
    img = canvas()
    capsule(img, 64, 22, 140, 16, SHIRT_DARK)
    capsule(img, 64, 24, 140, 14, SHIRT)
    disc(img, 64, 20, 17, SKIN_DARK)
    disc(img, 64, 20, 15, SKIN)
    return img


def head_image():
    img = canvas()
    rect(img, 54, 84, 78, 128, SKIN_DARK)
    rect(img, 56, 84, 76, 128, SKIN)
    for ex in (22, 118):
        disc(img, ex, 56, 10, SKIN_DARK)
        disc(img, ex, 56, 8, SKIN)
    disc(img, 70, 52, 48, SKIN_DARK)
    disc(img, 70, 52, 46, SKIN)
    disc(img, 36, 74, 7, CHEEK)
    disc(img, 104, 74, 7, CHEEK)
    return img


def blush_head():
    """Wide, deep red cheeks, three strokes of shyness on each."""
    img = head_image()
    for cx in (36, 104):
        disc(img, cx, 72, 12, BLUSH)
        for dx in (-6, 0, 6):
            for step in range(7):
                rect(img, cx + dx - 1 + step // 2, 66 + step, cx + dx + 1 + step // 2, 67 + step,
                     SKIN_DARK)
    return img


def surprised_head():
    """Eye whites around the eyes the program draws (100 px above the bottom centre, 15 px
    square) and a round mouth open behind the one it draws (65 px above)."""
    img = head_image()
    for cx in (41, 101):
        disc(img, cx, 35, 12, SKIN_DARK)
        disc(img, cx, 35, 11, EYE_WHITE)
    disc(img, 69, 70, 12, OPEN_MOUTH)
    return img


def write_bmp(path, img):
    """24-bit uncompressed BMP, rows bottom-up, each padded to four bytes."""
    row = SIZE * 3
    pad = (4 - row % 4) % 4
    data = bytearray()
    for y in range(SIZE - 1, -1, -1):
        for r, g, b in img[y]:
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_clip(path):
    """Signed 16-bit mono at 22050 Hz, peaks near 8000 so the mouth opens about 20 px."""
    with tempfile.TemporaryDirectory() as tmp:
        spoken = os.path.join(tmp, "spoken.wav")
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-w", spoken, TEXT], check=True)
        subprocess.run(["sox", spoken, "-r", "22050", "-c", "1", "-b", "16", "-e", "signed-integer",
                        path, "norm", "-12"], check=True)


def main():
    os.makedirs("resources", exist_ok=True)
    write_bmp("resources/body.bmp", body_image())
    write_bmp("resources/head.bmp", head_image())
    write_bmp("resources/arm.bmp", arm_image())
    write_expressions()
    write_clip("resources/audio.wav")


def write_expressions():
    """Keys 1 and 2 switch to these, in the order of their names; an expression holds only the
    parts that differ from the figure's."""
    for name, head in (("blush", blush_head), ("surprised", surprised_head)):
        os.makedirs("resources/expressions/" + name, exist_ok=True)
        write_bmp("resources/expressions/%s/head.bmp" % name, head())


def write_png(path, width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def shape(inside, colour, edge=None):
    """A pixel function: `colour` where inside(x, y) holds (its border of one pixel in `edge`),
    else transparent."""
    def pixel(x, y):
        if not inside(x + 0.5, y + 0.5):
            return (0, 0, 0, 0)
        if edge and not all(inside(x + 0.5 + dx, y + 0.5 + dy)
                            for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2))):
            return edge + (255,)
        return colour + (255,)
    return pixel


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s = (side(a, b, x, y), side(b, c, x, y), side(c, a, x, y))
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def write_figure(folder, figure):
    with open(os.path.join(folder, "figure.json"), "w") as f:
        f.write("{\n  \"parts\": [\n")
        f.write(",\n".join("    " + json.dumps(p) for p in figure["parts"]))
        f.write("\n  ]")
        for key in ("reach", "face"):
            if key in figure:
                f.write(",\n  %s: %s" % (json.dumps(key), json.dumps(figure[key])))
        f.write("\n}\n")


INK = (40, 30, 36)


def write_blob(folder):
    """One image that only blinks and talks: the eyes, the closed eyes, the brows and the mouth
    are images of their own, drawn on it by the program."""
    os.makedirs(folder, exist_ok=True)
    green, dark = (120, 196, 120), (60, 120, 70)
    body = ellipse(110, 130, 100, 110)
    write_png(os.path.join(folder, "blob.png"), 220, 240,
              shape(lambda x, y: body(x, y) and y < 236, green, dark))
    eye = ellipse(12, 14, 11, 13)
    pupil = ellipse(14, 16, 5, 6)
    write_png(os.path.join(folder, "eye.png"), 24, 28,
              lambda x, y: (INK + (255,)) if pupil(x + .5, y + .5)
              else shape(eye, (250, 250, 250), INK)(x, y))
    write_png(os.path.join(folder, "eye-closed.png"), 24, 8,
              shape(lambda x, y: abs(y - 4 - 0.02 * (x - 12) ** 2) < 2, INK))
    write_png(os.path.join(folder, "brow.png"), 26, 8,
              shape(lambda x, y: abs(y - 5 + 0.012 * (13 - abs(x - 13)) ** 2) < 1.6, INK))
    write_png(os.path.join(folder, "mouth-X.png"), 44, 12,
              shape(lambda x, y: abs(y - 3 - 0.01 * (44 - (x - 22) ** 2 / 11)) < 2.2, INK))
    write_png(os.path.join(folder, "mouth-D.png"), 44, 30,
              shape(ellipse(22, 15, 20, 14), (150, 40, 50), INK))
    write_figure(folder, {
        "parts": [{"name": "blob", "image": "blob.png", "pivot": [110, 236], "at": [640, 700]}],
        "face": {"part": "blob", "eyes": [[80, 90], [140, 90]], "mouth": [110, 150]},
    })


def write_fox(folder):
    """A fox: a body with a head, a bushy tail and two ears that lag behind as it sways and
    swing back on their springs. The face is the program's rectangles."""
    os.makedirs(folder, exist_ok=True)
    orange, dark, cream = (226, 122, 50), (150, 70, 30), (250, 236, 214)
    write_png(os.path.join(folder, "body.png"), 140, 200,
              shape(ellipse(70, 110, 66, 88), orange, dark))
    head = ellipse(70, 66, 64, 56)
    muzzle = ellipse(70, 96, 36, 24)
    write_png(os.path.join(folder, "head.png"), 140, 124,
              lambda x, y: shape(muzzle, cream, dark)(x, y) if muzzle(x + .5, y + .5)
              else shape(head, orange, dark)(x, y))
    write_png(os.path.join(folder, "ear.png"), 50, 70,
              shape(triangle((4, 68), (46, 68), (22, 2)), orange, dark))

    def tail(x, y):  # a plume from its base at the bottom left, up and out to the right
        t = (130 - y) / 130
        centre = 20 + 70 * t * t
        width = 10 + 28 * math.sin(math.pi * min(1, t * 1.1))
        return 0 <= t <= 1 and abs(x - centre) < width
    write_png(os.path.join(folder, "tail.png"), 130, 130,
              lambda x, y: shape(tail, cream, dark)(x, y) if y < 30 and tail(x + .5, y + .5)
              else shape(tail, orange, dark)(x, y))
    swing = {"stiffness": 0.08, "damping": 0.06, "limit": 35}
    write_figure(folder, {
        "parts": [
            {"name": "tail", "image": "tail.png", "pivot": [20, 126], "parent": "body",
             "at": [40, -30], "angle": 10, "spring": dict(swing, limit=50)},
            {"name": "body", "image": "body.png", "pivot": [70, 196], "at": [640, 700]},
            {"name": "ear-left", "image": "ear.png", "pivot": [25, 66], "parent": "head",
             "at": [-36, -96], "angle": -20, "spring": swing},
            {"name": "ear-right", "image": "ear.png", "pivot": [25, 66], "parent": "head",
             "at": [36, -96], "angle": 20, "spring": swing},
            {"name": "head", "image": "head.png", "pivot": [70, 120], "parent": "body",
             "at": [0, -170]},
        ],
        "face": {"part": "head", "eyes": [[44, 60], [96, 60]], "mouth": [70, 100]},
    })


def write_many(folder):
    """The benchmarks' figure of 64 parts: a body with seven arms of nine segments each, the
    first segment of each and the last arm's tip on springs, all drawn with one small image."""
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "segment.png"), 24, 48,
              shape(ellipse(12, 24, 11, 23), (150, 110, 200), (80, 50, 120)))
    parts = [{"name": "body", "image": "segment.png", "at": [640, 600]}]
    swing = {"stiffness": 0.1, "damping": 0.1, "limit": 30}
    for arm in range(7):
        parent = "body"
        for k in range(9):
            name = "arm%d-%d" % (arm, k)
            p = {"name": name, "image": "segment.png", "parent": parent, "at": [0, -40],
                 "angle": (arm - 3) * 25 if k == 0 else 8}
            if k == 0:
                p["spring"] = swing
            parts.append(p)
            parent = name
    parts[-1]["spring"] = swing  # the last arm's tip: eight on springs
    write_figure(folder, {"parts": parts,
                          "reach": {"a": ["arm0-0", "arm0-1"], "b": ["arm6-0", "arm6-1"]},
                          "face": {"part": "body", "eyes": [[6, 12], [18, 12]],
                                   "mouth": [12, 30]}})


if __name__ == "__main__":
    if sys.argv[1:] == ["examples"]:
        write_blob("examples/blob")
        write_fox("examples/fox")
        write_many("bench/parts64")
    else:
        main()
