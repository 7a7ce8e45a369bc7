"""Setting the rig by eye on the real program, with the fox of examples/fox copied to a scratch
folder: a part clicked on the figure is outlined with its pivot's cross, dragging the cross moves
the pivot and keeps the part where it is drawn, Undo takes it back, Save figure writes
figure.json with the new numbers and nothing else changed, and the next start turns the part
about the new pivot. The control server reads and sets the same values. Groups: window,
control (the control group needs python3-websockets)."""
import asyncio
import json
import math
import os
import shutil
import time

import harness as h

BINARY, ROOT, GROUPS = h.args()
SCREEN = "2400x1200x24"
OUTLINE = (255, 220, 0)
CROSS = (255, 40, 40)
# In the settings window made 1000 pixels high, the fox's Figure section: its header, which
# unfolds it, and its buttons.
FIGURE_HEADER = (60, 520)
UNDO_BUTTON = (26, 848)
SAVE_FIGURE_BUTTON = (95, 848)
HEAD = (640, 470)  # a pixel of the fox's head, however it sways


def fox(scratch):
    folder = scratch.join("fox")
    shutil.copytree(os.path.join(ROOT, "examples", "fox"), folder)
    shutil.copy(os.path.join(ROOT, "resources", "audio.wav"), folder)  # the fox has no voice
    return folder


def pixels(image, colour):
    return [(i % image.width, i // image.width) for i, c in enumerate(image.colours())
            if c == colour]


def cross(image):
    """The middle of the pivot's cross: the mean of its red pixels, or None."""
    red = pixels(image, CROSS)
    if len(red) < 20:
        return None
    return (sum(x for x, _ in red) / len(red), sum(y for _, y in red) / len(red))


def crossandface(program, deadline=10):
    """A screenshot's face and the pivot's cross, from the same frame."""
    face, image = h.wait_for_face(program, deadline, lambda face, image: cross(image) is not None,
                                  "the face and the pivot's cross")
    return face, cross(image), image


def open_panel(program, display):
    program.key("F1")
    panel = h.wait_until(lambda: h.panel(display), 10, "the settings window")
    assert h.xdotool(display, "windowsize", "--sync", panel, 460, 1000)[0] == 0
    time.sleep(0.3)
    h.click(display, panel, FIGURE_HEADER)
    return panel


def drag_pivot(program, display, panel, dx, dy):
    """Drags the selected part's pivot by (dx, dy) window pixels; returns the distance from the
    eyes' centre to the cross after it. The figure sways: a press that missed the cross drags the
    head (or the body, then picked) instead, which Undo takes back before the next try."""
    _, at, _ = crossandface(program)
    for attempt in range(6):
        program.point(round(at[0]), round(at[1]))
        program.button(1, True)
        for step in range(1, 5):
            time.sleep(0.05)
            program.point(round(at[0] + dx * step / 4), round(at[1] + dy * step / 4))
        time.sleep(0.3)
        program.button(1, False)
        face, after, _ = crossandface(program)
        distance = math.dist(after, face.centre())
        if 65 < distance < 100:  # the head's pivot moved on the head
            return distance
        h.click(display, panel, UNDO_BUTTON)
        h.click(display, program.window, HEAD)  # the head again, had the press taken the body
        _, at, _ = crossandface(program)
    raise AssertionError("the cross was never taken")


def test_drag_the_pivot_save_and_start_again():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        folder = fox(scratch)
        path = os.path.join(folder, "figure.json")
        with open(path) as f:
            before_text = f.read()
        before = json.loads(before_text)
        P = h.Program(BINARY, scratch.path, scratch, display=x.display,
                      args=["--mute", "--resources", folder])
        try:
            P.run_for(0.3)
            shot = P.screenshot()
            assert not pixels(shot, OUTLINE) and not pixels(shot, CROSS), "an outline unasked"
            panel = open_panel(P, x.display)
            h.click(x.display, P.window, HEAD)
            face, at, image = crossandface(P)
            assert len(pixels(image, OUTLINE)) > 200, "the head is not outlined"
            # The head's pivot, (70, 120) of its image, is 60 pixels below its eyes' centre.
            eyes = face.centre()
            assert abs(math.dist(at, eyes) - 60) <= 3, (at, eyes)
            # Drag the cross 20 right and 12 down: it stands farther from the eyes, at the pixel
            # of the head it was let go on: (90, 132) of the image, 74.7 pixels from the eyes.
            distance = drag_pivot(P, x.display, panel, 20, 12)
            assert 70 <= distance <= 80, distance
            h.click(x.display, panel, SAVE_FIGURE_BUTTON)
            h.wait_until(lambda: open(path).read() != before_text, 10, "the saved figure")
            assert P.running()
            assert P.quit_with_escape() == 0
        finally:
            P.close()
        with open(path) as f:
            after_text = f.read()
        after = json.loads(after_text)
        parts = {p["name"]: p for p in after["parts"]}
        old = {p["name"]: p for p in before["parts"]}
        # The head's pivot moved by the drag turned into its image (the head sways a little).
        dx = parts["head"]["pivot"][0] - old["head"]["pivot"][0]
        dy = parts["head"]["pivot"][1] - old["head"]["pivot"][1]
        assert abs(math.hypot(dx, dy) - math.hypot(20, 12)) <= 3, (dx, dy)
        # Its place moved with it, its ears back by as much: they are drawn where they were.
        for ear in ("ear-left", "ear-right"):
            assert parts[ear]["at"][0] == old[ear]["at"][0] - dx
            assert parts[ear]["at"][1] == old[ear]["at"][1] - dy
        # Nothing else changed, the lines of the untouched parts byte for byte and in order.
        for name in ("head", "ear-left", "ear-right"):
            for key in ("pivot", "at"):
                if key in old[name]:
                    old[name][key] = parts[name][key]
        assert after == before, (after, before)
        changed = [a for a, b in zip(after_text.splitlines(), before_text.splitlines()) if a != b]
        assert len(after_text.splitlines()) == len(before_text.splitlines())
        assert [json.loads(line.strip().rstrip(","))["name"] for line in changed] == [
            "ear-left", "ear-right", "head"], changed
        # The next start reads the saved figure: the head turns about the new pivot.
        P = h.Program(BINARY, scratch.path, scratch, display=x.display,
                      args=["--mute", "--resources", folder])
        try:
            P.run_for(0.3)
            open_panel(P, x.display)
            h.click(x.display, P.window, HEAD)
            face, at, _ = crossandface(P)
            assert abs(math.dist(at, face.centre()) - distance) <= 3
            assert P.quit_with_escape() == 0
        finally:
            P.close()
        h.assert_no_sanitizer_report(P)


def test_undo_takes_the_drag_back():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        folder = fox(scratch)
        P = h.Program(BINARY, scratch.path, scratch, display=x.display,
                      args=["--mute", "--resources", folder])
        try:
            P.run_for(0.3)
            panel = open_panel(P, x.display)
            h.click(x.display, P.window, HEAD)
            assert drag_pivot(P, x.display, panel, 30, 0) > 65
            h.click(x.display, panel, UNDO_BUTTON)
            time.sleep(0.5)
            face, at, _ = crossandface(P)
            assert abs(math.dist(at, face.centre()) - 60) <= 3
            assert P.quit_with_escape() == 0
        finally:
            P.close()


async def control_session(url):
    from controlclient import ask, connect
    ws = await connect(url, None, origin=None)
    try:
        reply = await ask(ws, {"part": "tail", "id": 1})
        assert reply == {"id": 1, "ok": True, "part": {
            "name": "tail", "image": "tail.png", "pivot": [20, 126], "parent": "body",
            "at": [40, -30], "angle": 10,
            "spring": {"stiffness": 0.08, "damping": 0.06, "limit": 50}}}, reply
        reply = await ask(ws, {"part": "tail", "spring": {"stiffness": 0.2}, "pivot": [22, 120]})
        assert reply["part"]["spring"] == {"stiffness": 0.2, "damping": 0.06, "limit": 50}, reply
        assert reply["part"]["pivot"] == [22, 120], reply
        reply = await ask(ws, {"part": "tail", "parent": "head", "angle": -30, "at": [1, 2],
                               "follow": 0.5})
        assert {k: reply["part"][k] for k in ("parent", "angle", "at", "follow")} == {
            "parent": "head", "angle": -30, "at": [1, 2], "follow": 0.5}, reply
        # Refusals: one line naming the part and the key; nothing changes.
        for message, says in [
                ({"part": "tail", "spring": {"stiffness": 2}}, "part 'tail': spring's \"stiffness\""),
                ({"part": "tail", "pivot": [1, 2, 3]}, "part 'tail': \"pivot\""),
                ({"part": "head", "parent": "ear-left"}, "part 'head': \"parent\" 'ear-left' hangs from it"),
                ({"part": "tail", "wings": 1}, "part 'tail': unknown key \"wings\""),
                ({"part": "nose"}, "no part named 'nose'"),
                ({"part": 3}, "part takes a part's name")]:
            reply = await ask(ws, message)
            assert says in reply.get("error", ""), (message, reply)
            assert "\n" not in reply["error"]
        reply = await ask(ws, {"part": "tail"})
        assert reply["part"]["parent"] == "head" and reply["part"]["pivot"] == [22, 120], reply
    finally:
        await ws.close()


def test_control_reads_and_sets_a_part():
    from controlclient import free_port
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        folder = fox(scratch)
        port = free_port()
        P = h.Program(BINARY, scratch.path, scratch, display=x.display,
                      args=["--mute", "--resources", folder, "--control", str(port)])
        try:
            P.run_for(0.3)
            asyncio.run(control_session("ws://127.0.0.1:%d/" % port))
            assert P.running()
            h.wait_for_face(P, 10)  # the figure still runs
            assert P.quit_with_escape() == 0
        finally:
            P.close()
        h.assert_no_sanitizer_report(P)


if __name__ == "__main__":
    tests = []
    if "window" in GROUPS:
        tests += [test_drag_the_pivot_save_and_start_again, test_undo_takes_the_drag_back]
    if "control" in GROUPS:
        tests += [test_control_reads_and_sets_a_part]
    h.run_tests(tests)
