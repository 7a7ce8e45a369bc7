#!/usr/bin/env python3
"""Draws docs/layout.png, the picture of how the parts of a figure fit, from the real assets:
on the left the three images, each framed, with the pivot every part turns about marked in
red; on the right the figure they make at rest, as the program places them, with the pivots and
the face the program draws on the head. White pixels are transparent, as in the program.
Run from the repository root: python3 tools/layout.py [resources folder] [output]"""
import math
import os
import struct
import sys
import zlib

GREY = (125, 125, 125)
FRAME = (60, 60, 60)
PIVOT = (230, 30, 30)
BLACK = (0, 0, 0)
WIDTH, HEIGHT = 640, 500
PIVOTX, PIVOTY = 64, 128  # from an image's top-left corner
OVERLAP = 28


def readbmp(path):
    """A bottom-up 24-bit BMP as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24 and height > 0, "%s: only bottom-up 24-bit BMPs are drawn" % path
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = data[offset + y * stride:offset + y * stride + width * 3]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, width * 3, 3)])
    return rows


def writepng(path, pixels):
    def chunk(kind, body):
        check = struct.pack(">I", zlib.crc32(kind + body))
        return struct.pack(">I", len(body)) + kind + body + check

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def put(canvas, x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        canvas[y][x] = colour


def sprite(canvas, image, left, top, degrees):
    """Draws the image with its top-left at (left, top), turned clockwise about its pivot, as
    the program's renderer does; white is left out."""
    a = math.radians(degrees)
    cos, sin = math.cos(a), math.sin(a)
    px, py = left + PIVOTX, top + PIVOTY
    h, w = len(image), len(image[0])
    reach = int(math.hypot(w, h)) + 2
    for y in range(py - reach, py + reach):
        for x in range(px - reach, px + reach):
            # The inverse turn finds the image pixel under the canvas pixel.
            dx, dy = x + 0.5 - px, y + 0.5 - py
            ix = math.floor(dx * cos + dy * sin + PIVOTX)
            iy = math.floor(-dx * sin + dy * cos + PIVOTY)
            if 0 <= ix < w and 0 <= iy < h and image[iy][ix] != (255, 255, 255):
                put(canvas, x, y, image[iy][ix])


def cross(canvas, x, y):
    for d in range(-5, 6):
        for t in (-1, 0):
            put(canvas, x + d, y + t, PIVOT)
            put(canvas, x + t, y + d, PIVOT)


def box(canvas, left, top, w, h, colour, fill=False):
    for y in range(top, top + h):
        for x in range(left, left + w):
            if fill or y in (top, top + h - 1) or x in (left, left + w - 1):
                put(canvas, x, y, colour)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources"
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join("docs", "layout.png")
    images = [readbmp(os.path.join(folder, n + ".bmp")) for n in ("body", "head", "arm")]
    canvas = [[GREY] * WIDTH for _ in range(HEIGHT)]

    # The three images, framed, with their pivots.
    for i, image in enumerate(images):
        left, top = 20, 20 + i * 158
        sprite(canvas, image, left, top, 0)
        box(canvas, left - 1, top - 1, len(image[0]) + 2, len(image) + 2, FRAME)
        cross(canvas, left + PIVOTX, top + PIVOTY)

    # The figure at rest, in the program's coordinates (y up, from the canvas bottom): each
    # part stands on its parent, turned with it, OVERLAP pixels below the parent's top edge.
    (w0, h0), h1, h2 = (len(images[0][0]), len(images[0])), len(images[1]), len(images[2])
    rows = [  # x, y from the parent, own turn in radians, parent, image
        (400 - w0 // 2, h0, 0.0, None, 0),  # lower torso, the root
        (0, h0 - OVERLAP, 0.0, 0, 0), (0, h0 - OVERLAP, 0.0, 1, 0),  # middle, upper torso
        (25, h0 - OVERLAP, 3.0, 2, 2), (-25, h0 - OVERLAP, -3.0, 2, 2),  # upper arms
        (0, h2 - OVERLAP, 0.0, 3, 2), (0, h2 - OVERLAP, 0.0, 4, 2),  # forearms
        (0, h1 - OVERLAP, 0.0, 2, 1),  # head, drawn last
    ]
    ground = HEIGHT - 10
    placed = []
    for x, y, turn, parent, image in rows:
        if parent is None:
            gx, gy, ga = x, y, turn
        else:
            px, py, pa = placed[parent][:3]
            s, c = math.sin(-pa), math.cos(pa)
            gx, gy, ga = px + x * c - y * s, py + x * s + y * c, pa + turn
        placed.append((gx, gy, ga, image))
    for gx, gy, ga, image in placed:
        sprite(canvas, images[image], round(gx), ground - round(gy), math.degrees(ga))
    for gx, gy, ga, image in placed:
        cross(canvas, round(gx) + PIVOTX, ground - round(gy) + PIVOTY)
    # The face on the head, eyes 100 and the mouth 65 pixels above its bottom centre.
    hx, hy = round(placed[7][0]) + len(images[1][0]) // 2, placed[7][1] - h1
    for fx in (-30, 30):
        top = ground - round(hy + 100)
        box(canvas, hx + fx, top, 15, 15, BLACK, fill=True)
        box(canvas, hx + fx, top - 9, 15, 5, BLACK, fill=True)
    box(canvas, hx - 15, ground - round(hy + 65), 40, 15, BLACK, fill=True)
    writepng(output, canvas)


if __name__ == "__main__":
    main()
