"""figure --import on drawings written by a real paint program (tests/drawings, made by
tools/drawings.sh with ImageMagick and krita) and on a folder of full-canvas PNG layers: the parts,
their order, parents and places read back from figure.json, and every layer's pixels found in the
part images where the drawing had them. The imported krita drawing running in the real window
shows every layer where the drawing had it. Then the refusals of the real program.

usage: test_import.py <figure> <repository root> <shim.so>"""
import json
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import harness as h

BINARY, ROOT, (SHIM,) = h.args()
DRAWINGS = os.path.join(ROOT, "tests", "drawings")
WINDOW = (1280, 720)


def pixels(data):
    """A PNG's (width, height, RGBA bytes), decoded by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=data,
                          capture_output=True, check=True).stdout.split()
    rgba = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=data,
                          capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), rgba


def run_import(drawing, out, cwd=None):
    """Imports from `cwd` (default the repository's root, whose resources/audio.wav is the
    program's voice there)."""
    done = subprocess.run([BINARY, "--import", drawing, out], capture_output=True, text=True,
                          timeout=60, cwd=cwd or ROOT)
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
        # The program's voice came along, so that the folder runs as the last line says.
        assert sorted(os.listdir(out)) == ["arm-a.png", "audio.wav", "body.png", "eye.png",
                                          "figure.json", "head.png", "mouth-D.png",
                                          "mouth-X.png"]
        with open(out + "/audio.wav", "rb") as a, \
                open(os.path.join(ROOT, "resources", "audio.wav"), "rb") as b:
            assert a.read() == b.read()
        assert "face images: eye.png, mouth-D.png, mouth-X.png" in printed, printed
        assert printed.endswith("run it with: figure --resources %s\n" % out), printed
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


def pieces(points):
    """The 4-neighbour connected groups of a set of (x, y) points, as lists."""
    left, groups = set(points), []
    while left:
        stack, group = [left.pop()], []
        while stack:
            x, y = stack.pop()
            group.append((x, y))
            for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if q in left:
                    left.remove(q)
                    stack.append(q)
        groups.append(group)
    return groups


# The frame the window is held at: the root's sway (which F does not stop: it freezes the easing
# back to the rest pose) passes upright there, and the parts that follow it have caught up.
UPRIGHT = 509


def held_frame(scratch, x, folder):
    """The figure of `folder` in the real window, frozen with F on its first frame and held at
    frame UPRIGHT on the shim's clock: its screenshot and the angles (degrees) it drew its images
    at in that frame."""
    script, record = scratch.join("script.txt"), scratch.join("record.txt")
    with open(script, "w") as f:
        f.write("1 key f\n")
    env = {"LD_PRELOAD": os.path.abspath(SHIM), "SHIM_FRAMES": "100000", "SHIM_SCRIPT": script,
           "SHIM_HOLDAT": str(UPRIGHT), "SHIM_RECORD": record, "SHIM_LOG": scratch.join("log")}
    # The gate shut: the mouth stays the drawing's shut one.
    P = h.Program(BINARY, scratch.path, scratch, display=x.display, env=env,
                  args=["--resources", folder, "--mute", "--threshold", "32767"])
    try:
        P.find_window()
        h.wait_until(lambda: "hold %d\n" % UPRIGHT in open(scratch.join("log")).read(), 60,
                     "frame %d" % UPRIGHT)
        image = P.screenshot()
    finally:
        P.close()
    with open(record) as f:
        frame = f.read().split("frame %d\n" % UPRIGHT)[1]
    angles = [float(line.split()[4]) for line in frame.splitlines() if line.startswith("copy")]
    return image, angles


def test_krita_drawing_in_the_window():
    """Each layer's pixels that no layer above covers stand in the window where the drawing had
    them: the canvas with its bottom centre on the window's, the figure's parts upright. The
    program places its parts on whole pixels, truncated as they come in from the corner and turn
    with the sway, so a part may stand up to 2 pixels from its place; each layer is looked for
    there. The face's black (the eyebrows, which the drawing leaves to the program) is drawn over
    the head. The shut mouth is drawn, the open one (mouth-D) not, and nothing where the drawing
    is clear."""
    drawing = os.path.join(DRAWINGS, "figure.ora")
    (cw, ch), layers, image = ora_layers(drawing)
    stack = [l.get("name") for l in image.iter("layer")][::-1]  # the lowest first
    shown = [name for name in stack if name != "mouth-D"]
    origin = (WINDOW[0] // 2 - cw // 2, WINDOW[1] - ch)
    with h.Scratch() as scratch, h.Xvfb(scratch.path, "1280x720x24") as x:
        out = scratch.join("cat")
        run_import(drawing, out)  # with the program's voice: the folder runs as it is
        shot, angles = held_frame(scratch, x, out)
    assert len(angles) >= 5 and all(abs(a) < 0.3 for a in angles), angles

    def same(a, b):  # give or take the blend at the edge of an image drawn turned
        return all(abs(i - j) <= 6 for i, j in zip(a, b))

    def at(p, offset=(0, 0)):
        return shot.px(origin[0] + p[0] + offset[0], origin[1] + p[1] + offset[1])

    # Which layer is on top at each canvas pixel where anything is, and its colour there.
    top, footprints = {}, {}
    for name in shown:
        lx, ly, (w, hh, rgba) = layers[name]
        footprints[name] = [(lx + i % w, ly + i // w) for i in range(w * hh) if rgba[4 * i + 3]]
        for i in range(w * hh):
            if rgba[4 * i + 3]:
                top[(lx + i % w, ly + i // w)] = (name, tuple(rgba[4 * i:4 * i + 4]))
    near = [(dx, dy) for dy in range(-2, 3) for dx in range(-2, 3)]
    for k, name in enumerate(shown):
        # Within 2 pixels of a layer above, that layer may have come over it.
        above = {(x + dx, y + dy) for n in shown[k + 1:] for x, y in footprints[n]
                 for dx, dy in near}
        colour = {p: c[1][:3] for p, c in top.items()
                  if c[0] == name and c[1][3] == 255 and p not in above}
        if name in ("body", "arm a@body", "head"):
            colour = {p: c for p, c in colour.items() if at(p) != (0, 0, 0)}
        # Each piece of the layer on its own: the face draws one eye image at each eye.
        for piece in pieces(colour):
            found = max(near, key=lambda o: sum(1 for p in piece if same(at(p, o), colour[p])))
            wrong = [(p, colour[p], at(p, found)) for p in piece
                     if not same(at(p, found), colour[p])]
            # Turned by less than 0.3 degrees, an edge pixel may fall to its neighbour.
            assert len(piece) > 50 and len(wrong) <= 0.02 * len(piece), (
                name, found, len(piece), wrong[:10])
    clear = [(px, py) for py in range(ch) for px in range(cw)
             if not any((px + dx, py + dy) in top for dx, dy in near)]
    drawn = [p for p in clear if at(p) != h.GREY]
    assert len(clear) > 10000 and not drawn, drawn[:10]


def test_krita_groups_and_hidden_layers():
    drawing = os.path.join(DRAWINGS, "groups.ora")
    canvas, layers, image = ora_layers(drawing)
    # krita kept the group and the hidden layer when it wrote the drawing again.
    assert [s.get("name") for s in image.iter("stack")][1:] == ["arm"], ET.tostring(image)
    assert any(l.get("visibility") == "hidden" for l in image.iter("layer")), ET.tostring(image)
    with h.Scratch() as scratch:
        out = scratch.join("out")
        # From a folder without resources/: the program has no voice to give the figure.
        figure, printed = run_import(drawing, out, cwd=scratch.path)
        assert [(p["name"], p.get("parent")) for p in figure["parts"]] == [
            ("body", None), ("arm", "body"), ("upper", "arm"), ("hand", "upper")], figure
        assert "left out the hidden layers: sketch" in printed, printed
        assert not os.path.exists(os.path.join(out, "sketch.png"))
        assert not os.path.exists(os.path.join(out, "audio.wav"))
        assert printed.endswith("run it with: figure --resources %s --voice CLIP.wav (or --mic)\n"
                                % out), printed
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
    h.run_tests([test_krita_drawing, test_krita_drawing_in_the_window,
                 test_krita_groups_and_hidden_layers,
                 test_folder_of_full_canvas_layers, test_refusals])
