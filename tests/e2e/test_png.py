"""A figure of PNG images on the real program's screen: the PNG is taken before the BMP of the
same name, fully transparent pixels are invisible whatever their colour, and half-transparent
ones are blended over the background."""
import os

import harness as h

BINARY, ROOT, _ = h.args()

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


if __name__ == "__main__":
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests([test_png_with_alpha_on_screen])
