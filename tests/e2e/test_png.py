"""A figure of PNG images on the real program's screen: the PNG is taken before the BMP of the
same name, fully transparent pixels are invisible whatever their colour, and half-transparent
ones are blended over the background; PNG copies of the BMPs make the program print exactly what
the BMPs make it print.

usage: test_png.py <figure> <repository root> <shim.so>"""
import os
import shutil
import struct
import subprocess

import harness as h

BINARY, ROOT, REST = h.args()
SHIM = REST[0]

TEAL = (20, 160, 150)
RED = (255, 0, 0)
# Blue (0, 0, 255) at alpha 128 over the grey (125, 125, 125): 125 * 127 / 255 and so on.
BLEND = (62, 62, 190)


def rgba(colour, alpha):
    return bytes(colour) + bytes([alpha])


def head():
    """128 x 128: opaque teal, with a band of transparent red and a band of half-transparent
    blue across it, 20 rows each."""
    rows = []
    for y in range(128):
        if 40 <= y < 60:
            pixel = rgba(RED, 0)
        elif 60 <= y < 80:
            pixel = rgba((0, 0, 255), 128)
        else:
            pixel = rgba(TEAL, 255)
        rows.append(pixel * 128)
    return h.png(128, 128, rows)


def near(colour, target, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def test_png_with_alpha_on_screen():
    with h.Scratch() as scratch:
        scratch.with_resources(ROOT)  # the BMPs stay beside the PNGs
        hidden = h.png(128, 128, [rgba(RED, 0) * 128] * 128)  # every pixel transparent red
        for name, data in (("head.png", head()), ("body.png", hidden), ("arm.png", hidden)):
            with open(scratch.join("resources", name), "wb") as f:
                f.write(data)
        program = h.Program(BINARY, scratch.path, scratch, display=X.display)
        image, _ = h.run_and_quit(program)
        colours = image.colours()
        teal = sum(1 for c in colours if near(c, TEAL, 3))
        assert teal > 5000, "the head's PNG is not drawn: %d teal pixels" % teal
        reddish = [c for c in colours if c[0] > 140 and c[1] < 110 and c[2] < 110]
        assert not reddish, "transparent red shows: %d pixels such as %s" % (len(reddish),
                                                                             reddish[:3])
        blended = sum(1 for c in colours if near(c, BLEND, 3))
        assert blended > 1500, "the half-transparent band is not blended over the grey: " \
            "%d pixels near %s" % (blended, BLEND)
        blue = sum(1 for c in colours if c[2] > 240 and c[0] < 30)
        assert blue == 0, "the half-transparent band is drawn opaque: %d blue pixels" % blue


def bmp_as_png(path):
    """The 24-bit BMP at `path` as an RGBA PNG whose white is transparent, as an image editor
    exports it."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24 and height > 0, (bits, height)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        at = offset + (height - 1 - y) * stride  # bottom-up
        row = bytearray()
        for x in range(width):
            b, g, r = data[at + 3 * x:at + 3 * x + 3]
            row += bytes((r, g, b, 0 if (r, g, b) == (255, 255, 255) else 255))
        rows.append(bytes(row))
    return h.png(width, height, rows)


def printed(scratch, name, renderer, png):
    """What 60 frames of the figure print, on the shim's clock under Xvfb, from the resources
    as BMPs or as their PNG copies."""
    folder = scratch.join(name)
    os.makedirs(os.path.join(folder, "resources"))
    for part in ("body", "head", "arm"):
        source = os.path.join(ROOT, "resources", part + ".bmp")
        if png:
            with open(os.path.join(folder, "resources", part + ".png"), "wb") as f:
                f.write(bmp_as_png(source))
        else:
            shutil.copy(source, os.path.join(folder, "resources"))
    shutil.copy(os.path.join(ROOT, "resources", "audio.wav"), os.path.join(folder, "resources"))
    env = h.shim_environment(SHIM, frames=60, seed=3, log=os.path.join(folder, "shim.log"))
    env.update(DISPLAY=X.display, SDL_VIDEODRIVER="x11", SDL_RENDER_DRIVER=renderer)
    done = subprocess.run([BINARY], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    assert done.returncode == 0, "%s: status %d, stderr %r" % (name, done.returncode,
                                                               done.stderr[-2000:])
    h.frame_numbers(done.stdout)
    return done.stdout


def test_png_copies_print_what_the_bmps_print():
    # The text right after the clip is queued is the library's error text: the BMPs leave it
    # empty, and preparing PNGs must not leave a failed call's text there either.
    for renderer in ("opengl", "software"):
        with h.Scratch() as scratch:
            bmp = printed(scratch, "bmp", renderer, png=False)
            png = printed(scratch, "png", renderer, png=True)
            text, _ = h.frame_numbers(bmp)
            assert text == b"", "%s: the BMP figure printed %r" % (renderer, text)
            assert png == bmp, "%s: the PNG figure printed %r, the BMP figure %r" % (
                renderer, png[:120], bmp[:120])


if __name__ == "__main__":
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests([test_png_with_alpha_on_screen, test_png_copies_print_what_the_bmps_print])
