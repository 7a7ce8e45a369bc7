"""figure --import on drawings written by a real paint program (tests/drawings, made by
tools/drawings.sh with ImageMagick and krita) and on a folder of full-canvas PNG layers: the parts,
their order, parents and places read back from figure.json, and every layer's pixels found in the
part images where the drawing had them. Then the refusals of the real program.

usage: test_import.py <figure> <repository root>"""
import json
import os
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import harness as h

BINARY, ROOT, _ = h.args()
DRAWINGS = os.path.join(ROOT, "tests", "drawings")
WINDOW = (1280, 720)


def pixels(data):
    """A PNG's (width, height, RGBA bytes), decoded by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=data,
                          capture_output=True, check=True).stdout.split()
    rgba = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=data,
                          capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), rgba


def run_import(drawing, out):
    done = subprocess.run([BINARY, "--import", drawing, out], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, "status %d: %s" % (done.returncode, done.stderr)
    with open(os.path.join(out, "figure.json")) as f:
        return json.load(f), done.stdout


def canvas_places(figure, canvas):
    """Each part's image top-left on the drawing's canvas, from the pivots and the chain of ats:
    the canvas stands with its bottom centre on the window's."""
    origin = (WINDOW[0] // 2 - canvas[0] // 2, WINDOW[1] - canvas[1])
    parts = {part["name"]: part for part in figure["parts"]}
    pivots = {}

    def pivot(name):
        if name not in pivots:
            part = parts[name]
            if "parent" in part:
                px, py = pivot(part["parent"])
                pivots[name] = (px + part["at"][0], py + part["at"][1])
            else:
                pivots[name] = (part["at"][0] - origin[0], part["at"][1] - origin[1])
        return pivots[name]

    return {name: (pivot(name)[0] - part["pivot"][0], pivot(name)[1] - part["pivot"][1])
            for name, part in parts.items()}


def assert_layer_in_part(layer, at, part, place, what):
    """Every pixel of a layer (its RGBA at canvas place `at`) that is not clear is in the part
    image at `place`, the same; and the part image holds nothing else."""
    lw, lh, lp = layer
    pw, ph, pp = part
    seen = 0
    for y in range(lh):
        for x in range(lw):
            alpha = lp[(y * lw + x) * 4 + 3]
            if alpha == 0:
                continue
            px, py = at[0] + x - place[0], at[1] + y - place[1]
            assert 0 <= px < pw and 0 <= py < ph, "%s: the layer's pixel (%d, %d) is outside " \
                "its part image" % (what, x, y)
            i, j = (y * lw + x) * 4, (py * pw + px) * 4
            assert lp[i:i + 4] == pp[j:j + 4], "%s: pixel (%d, %d) is %s, the layer's %s" % (
                what, x, y, tuple(pp[j:j + 4]), tuple(lp[i:i + 4]))
            seen += 1
    opaque = sum(1 for k in range(3, len(pp), 4) if pp[k])
    assert opaque == seen, "%s: the part image has %d opaque pixels, the layer %d" % (
        what, opaque, seen)


def ora_layers(path):
    """An .ora's canvas size and its layers as {name: (x, y, pixels)}, and the stack element."""
    with zipfile.ZipFile(path) as z:
        image = ET.fromstring(z.read("stack.xml"))
        layers = {}
        for layer in image.iter("layer"):
            layers[layer.get("name")] = (int(layer.get("x", 0)), int(layer.get("y", 0)),
                                         pixels(z.read(layer.get("src"))))
    return (int(image.get("w")), int(image.get("h"))), layers, image


def test_krita_drawing():
    drawing = os.path.join(DRAWINGS, "figure.ora")
    canvas, layers, _ = ora_layers(drawing)
    with h.Scratch() as scratch:
        out = scratch.join("cat")
        figure, printed = run_import(drawing, out)
        # The lowest layer first; "arm a@body" named its parent, head took the root.
        assert [(p["name"], p.get("parent")) for p in figure["parts"]] == [
            ("body", None), ("arm-a", "body"), ("head", "body")], figure["parts"]
        assert sorted(os.listdir(out)) == ["arm-a.png", "body.png", "eye.png", "figure.json",
                                          "head.png", "mouth-D.png", "mouth-X.png"]
        assert "face images: eye.png, mouth-D.png, mouth-X.png" in printed, printed
        # The body's pivot, the bottom centre of its box (40..119, 90..189), stands on the
        # window's bottom edge 10 pixels up from the canvas's: 640, 720 - 10.
        assert figure["parts"][0]["at"] == [640, 710], figure["parts"][0]
        places = canvas_places(figure, canvas)
        for name, layer in (("body", "body"), ("arm-a", "arm a@body"), ("head", "head")):
            x, y, data = layers[layer]
            with open(os.path.join(out, name + ".png"), "rb") as f:
                assert_layer_in_part(data, (x, y), pixels(f.read()), places[name], name)
        # The eyes are the centres of the two dots drawn at (65, 50) and (95, 50), the mouth the
        # centre of both mouths, in the head's image pixels (its top-left at 40, 15).
        assert figure["face"] == {"part": "head", "eyes": [[25, 35], [55, 35]],
                                  "mouth": [40, 59]}, figure["face"]


def test_krita_groups_and_hidden_layers():
    drawing = os.path.join(DRAWINGS, "groups.ora")
    canvas, layers, image = ora_layers(drawing)
    # krita kept the group and the hidden layer when it wrote the drawing again.
    assert [s.get("name") for s in image.iter("stack")][1:] == ["arm"], ET.tostring(image)
    assert any(l.get("visibility") == "hidden" for l in image.iter("layer")), ET.tostring(image)
    with h.Scratch() as scratch:
        out = scratch.join("out")
        figure, printed = run_import(drawing, out)
        assert [(p["name"], p.get("parent")) for p in figure["parts"]] == [
            ("body", None), ("arm", "body"), ("upper", "arm"), ("hand", "upper")], figure
        assert "left out the hidden layers: sketch" in printed, printed
        assert not os.path.exists(os.path.join(out, "sketch.png"))
        places = canvas_places(figure, canvas)
        for name, layer in (("body", "body"), ("upper", "upper"), ("hand", "hand@upper")):
            x, y, data = layers[layer]
            with open(os.path.join(out, name + ".png"), "rb") as f:
                assert_layer_in_part(data, (x, y), pixels(f.read()), places[name], name)
        # The group's image is clear, the size of its layers' box: the upper arm's (90..99,
        # 60..99) and the hand's, a circle of radius 6 about (95, 106) with its soft edge.
        with open(os.path.join(out, "arm.png"), "rb") as f:
            w, hh, rgba = pixels(f.read())
        assert not any(rgba[3::4]) and (w, hh) == (13, 53), (w, hh)


def test_folder_of_full_canvas_layers():
    folder = os.path.join(DRAWINGS, "layers")
    with h.Scratch() as scratch:
        figure, _ = run_import(folder, scratch.join("out"))
        ora, _ = run_import(os.path.join(DRAWINGS, "figure.ora"), scratch.join("ora"))
        # The same layers as the krita drawing (without its open mouth) give the same figure.
        assert figure["parts"] == ora["parts"], (figure["parts"], ora["parts"])
        assert figure["face"] == {"part": "head", "eyes": [[25, 35], [55, 35]],
                                  "mouth": [40, 59]}, figure["face"]
        places = canvas_places(figure, (160, 200))
        for name, file in (("body", "1-body.png"), ("arm-a", "2-arm a@body.png"),
                           ("head", "3-head.png")):
            with open(os.path.join(folder, file), "rb") as f:
                layer = pixels(f.read())
            with open(scratch.join("out", name + ".png"), "rb") as f:
                assert_layer_in_part(layer, (0, 0), pixels(f.read()), places[name], name)


def test_refusals():
    with h.Scratch() as scratch:
        text = scratch.join("notes.ora")
        with open(text, "w") as f:
            f.write("not a zip")
        full = scratch.join("full")
        os.mkdir(full)
        with open(os.path.join(full, "keep"), "w") as f:
            f.write("mine")
        drawing = os.path.join(DRAWINGS, "figure.ora")
        cases = [
            ([text, scratch.join("a")], 1, "figure: cannot import %s: it is no OpenRaster "
             "drawing (not a zip file)" % text),
            ([drawing, full], 1, "figure: cannot import into %s: it is not an empty folder; "
             "name a new one" % full),
            ([scratch.join("none.ora"), scratch.join("b")], 1, "figure: cannot import "),
        ]
        for argv, status, line in cases:
            done = subprocess.run([BINARY, "--import"] + argv, capture_output=True, text=True,
                                  timeout=60)
            assert done.returncode == status, (argv, done.returncode, done.stderr)
            assert done.stderr.startswith(line) and done.stderr.count("\n") == 1, done.stderr
            assert done.stdout == "", done.stdout
        assert sorted(os.listdir(scratch.path)) == ["full", "notes.ora"], os.listdir(scratch.path)
        with open(os.path.join(full, "keep")) as f:
            assert f.read() == "mine"
        done = subprocess.run([BINARY, "--import", drawing], capture_output=True, text=True,
                              timeout=60)
        assert done.returncode == 2 and done.stderr.startswith(
            "figure: --import takes a drawing and the folder to write"), done.stderr


if __name__ == "__main__":
    h.run_tests([test_krita_drawing, test_krita_groups_and_hidden_layers,
                 test_folder_of_full_canvas_layers, test_refusals])
