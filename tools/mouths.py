#!/usr/bin/python3
"""Draws docs/mouths.png, the nine mouth shapes as the figure draws them, and docs/mouth-pngs.png,
the same with a set of mouth-*.png images (docs/mouth-set/, which it writes too), each taken from
a render of a spoken sentence at a frame showing that shape.

Usage: python3 tools/mouths.py [path of the figure program (default build/figure)]
Needs a build with --say and --render, FFmpeg's ffmpeg and ImageMagick's montage.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build",
                                                                             "figure")
TEXT = "Bob moves food to a warm pool, then laughs loudly. Hi! We feel fine."
LETTERS = "ABCDEFGHX"
FPS, RATE = 30, 22050


def png(width, height, pixel):
    """An RGBA PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# A set of drawn lips: half-width and half-height of the opening, and teeth showing.
LIPS = {"A": (20, 0, ""), "B": (18, 4, "both"), "C": (18, 8, ""), "D": (21, 13, "upper"),
        "E": (13, 8, ""), "F": (7, 7, ""), "G": (17, 3, "upper"), "H": (17, 7, "tongue"),
        "X": (14, 0, "")}


def lips(letter):
    w, h, teeth = LIPS[letter]
    width, height = 2 * w + 12, 2 * h + 12

    def pixel(x, y):
        dx, dy = (x - width / 2 + 0.5) / (w + 5), (y - height / 2 + 0.5) / (h + 5)
        inner = (x - width / 2 + 0.5) / max(w, 1), (y - height / 2 + 0.5) / max(h, 0.5)
        if h and inner[0] ** 2 + inner[1] ** 2 < 1:
            if teeth in ("both", "upper") and y < height / 2 - h / 3:
                return (250, 250, 245, 255)
            if teeth == "both" and y > height / 2 + h / 3:
                return (250, 250, 245, 255)
            if teeth == "tongue" and y < height / 2:
                return (220, 90, 110, 255)
            return (60, 10, 20, 255)
        if dx * dx + dy * dy < 1:
            return (190, 50, 60, 255)
        return (0, 0, 0, 0)

    return png(width, height, pixel)


def frames(video):
    """The render's frames, RGB bytes each."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], check=True, capture_output=True).stdout
    size = 1280 * 720 * 3
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def tile(frame, path):
    """The face of a frame as a PPM: the box around its black (eyes, brows, mouth), widened."""
    black = [i // 3 for i in range(0, len(frame), 3)
             if frame[i] < 30 and frame[i + 1] < 30 and frame[i + 2] < 30]
    x0, y0 = min(i % 1280 for i in black), min(i // 1280 for i in black)
    x0, y0 = x0 - 30, y0 - 20
    rows = [frame[3 * ((y0 + y) * 1280 + x0):3 * ((y0 + y) * 1280 + x0 + 140)]
            for y in range(110)]
    with open(path, "wb") as f:
        f.write(b"P6 140 110 255\n" + b"".join(rows))


def shapeframes():
    """For each shape, a frame of the render showing it: the middle of its longest stretch."""
    out = subprocess.run([FIGURE, "--cues", "--say", TEXT], check=True, capture_output=True,
                         text=True).stdout
    cues = [(float(t), s) for t, s in (line.split("\t") for line in out.splitlines())]
    best = {}
    for i, (start, shape) in enumerate(cues):
        end = cues[i + 1][0] if i + 1 < len(cues) else start + 0.2
        if end - start > best.get(shape, (0, 0))[0]:
            best[shape] = (end - start, (start + end) / 2)
    return {s: int(best[s][1] * FPS) for s in LETTERS if s in best}


def picture(resources, out, work):
    video = os.path.join(work, "talk.mov")
    subprocess.run([FIGURE, "--resources", resources, "--say", TEXT, "--mouth", "shapes",
                    "--render", video], check=True, capture_output=True)
    drawn = frames(video)
    tiles = []
    for shape, k in sorted(shapeframes().items()):
        path = os.path.join(work, "tile-%s.ppm" % shape)
        tile(drawn[k], path)
        tiles.append((shape, path))
    args = ["montage"]
    for label, path in tiles:
        args += ["-label", label, path]
    subprocess.run(args + ["-tile", "9x1", "-geometry", "+4+4", "-font", "DejaVu-Sans",
                           "-pointsize", "18", out],
                   check=True)


def main():
    work = tempfile.mkdtemp(prefix="mouths-")
    try:
        picture(os.path.join(ROOT, "resources"), os.path.join(ROOT, "docs", "mouths.png"), work)
        kit = os.path.join(ROOT, "docs", "mouth-set")
        os.makedirs(kit, exist_ok=True)
        resources = os.path.join(work, "resources")
        shutil.copytree(os.path.join(ROOT, "resources"), resources)
        for letter in LETTERS:
            data = lips(letter)
            for folder in (kit, resources):
                with open(os.path.join(folder, "mouth-%s.png" % letter), "wb") as f:
                    f.write(data)
        picture(resources, os.path.join(ROOT, "docs", "mouth-pngs.png"), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
