"""Setting the rig by eye on the real program, with the fox of examples/fox copied to a scratch
folder: a part clicked on the figure is outlined with its pivot's cross, dragging the cross moves
the pivot and keeps the part where it is drawn, Undo takes it back, Save figure writes
figure.json with the new numbers and nothing else changed, and the next start turns the part
about the new pivot. A new parent picked in the panel keeps the part where it is drawn, in the
file and in the next start; an eye's cross dragged moves the eye, saved and drawn there in the
next start. The control server reads and sets the same values. Groups: window, control (the
control group needs python3-websockets)."""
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
FACE_CROSS = (0, 200, 255)
# In the settings window made 1000 pixels high, the fox's Figure section: its header, which
# unfolds it, the parts list's row of the left ear, the parent list and its row "body" when the
# left ear is selected, and its buttons (at the same height with the head or an ear selected).
FIGURE_HEADER = (60, 520)
EAR_LEFT_ROW = (60, 660)
PARENT_LIST = (150, 722)
PARENT_BODY = (40, 763)
UNDO_BUTTON = (26, 929)
SAVE_FIGURE_BUTTON = (95, 929)
HEAD = (640, 470)  # a pixel of the fox's head, however it sways
ROOT_PIVOT = (640, 700)  # the body's pivot: the figure sways about it, it stays


def fox(scratch):
    folder = scratch.join("fox")
    shutil.copytree(os.path.join(ROOT, "examples", "fox"), folder)
    shutil.copy(os.path.join(ROOT, "resources", "audio.wav"), folder)  # the fox has no voice
    return folder


def foxfile(scratch):
    """The fox's folder, its figure file's path and text."""
    folder = fox(scratch)
    path = os.path.join(folder, "figure.json")
    with open(path) as f:
        return folder, path, f.read()


def start(scratch, x, folder):
    return h.Program(BINARY, scratch.path, scratch, display=x.display,
                     args=["--mute", "--resources", folder])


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


def save(display, panel, path, text):
    """Clicks Save figure and waits for the file to change from `text`."""
    h.click(display, panel, SAVE_FIGURE_BUTTON)
    h.wait_until(lambda: open(path).read() != text, 10, "the saved figure")


def open_head(program, display):
    """Opens the Figure section of the settings and picks the head; returns the settings'
    window."""
    panel = open_panel(program, display)
    h.click(display, program.window, HEAD)
    return panel


def drag(program, display, panel, at, dx, dy, taken, what):
    """Drags from window pixel at() by (dx, dy) until taken() gives what the drag did (else
    None). The figure sways: a press that missed the cross drags the head (or the body, then
    picked) instead, which Undo takes back before the next try."""
    for attempt in range(6):
        x, y = at()
        program.point(round(x), round(y))
        program.button(1, True)
        for step in range(1, 5):
            time.sleep(0.05)
            program.point(round(x + dx * step / 4), round(y + dy * step / 4))
        time.sleep(0.3)
        program.button(1, False)
        done = taken()
        if done is not None:
            return done
        h.click(display, panel, UNDO_BUTTON)
        h.click(display, program.window, HEAD)
    raise AssertionError(what + " was never taken")


def drag_pivot(program, display, panel, dx, dy):
    """Drags the selected part's pivot by (dx, dy) window pixels; returns the distance from the
    eyes' centre to the cross after it."""
    def taken():
        face, after, _ = crossandface(program)
        distance = math.dist(after, face.centre())
        return distance if 65 < distance < 100 else None  # the head's pivot moved on the head

    return drag(program, display, panel, lambda: crossandface(program)[1], dx, dy, taken,
                "the cross")


def session(scratch, x, folder, act):
    """A run of the program on the fox's folder: act(program) once it draws, then Escape.
    Returns what act returned."""
    P = start(scratch, x, folder)
    try:
        P.run_for(0.3)
        done = act(P)
        assert P.quit_with_escape() == 0
    finally:
        P.close()
    h.assert_no_sanitizer_report(P)
    return done


def changed_lines(after_text, before_text):
    """The (after, before) pairs of the lines that differ, the files as long as each other."""
    assert len(after_text.splitlines()) == len(before_text.splitlines())
    return [(a, b) for a, b in zip(after_text.splitlines(), before_text.splitlines()) if a != b]


def test_drag_the_pivot_save_and_start_again():
    def drag_and_save(P):
        shot = P.screenshot()
        assert not pixels(shot, OUTLINE) and not pixels(shot, CROSS) and \
            not pixels(shot, FACE_CROSS), "an outline unasked"
        panel = open_head(P, x.display)
        face, at, image = crossandface(P)
        assert len(pixels(image, OUTLINE)) > 200, "the head is not outlined"
        # The head's pivot, (70, 120) of its image, is 60 pixels below its eyes' centre.
        eyes = face.centre()
        assert abs(math.dist(at, eyes) - 60) <= 3, (at, eyes)
        # Drag the cross 20 right and 12 down: it stands farther from the eyes, at the pixel
        # of the head it was let go on: (90, 132) of the image, 74.7 pixels from the eyes.
        distance = drag_pivot(P, x.display, panel, 20, 12)
        assert 70 <= distance <= 80, distance
        save(x.display, panel, path, before_text)
        return distance

    def turns_about_it(P):
        open_head(P, x.display)
        face, at, _ = crossandface(P)
        assert abs(math.dist(at, face.centre()) - distance) <= 3

    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        folder, path, before_text = foxfile(scratch)
        before = json.loads(before_text)
        distance = session(scratch, x, folder, drag_and_save)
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
        changed = changed_lines(after_text, before_text)
        assert [json.loads(a.strip().rstrip(","))["name"] for a, _ in changed] == [
            "ear-left", "ear-right", "head"], changed
        # The next start reads the saved figure: the head turns about the new pivot.
        session(scratch, x, folder, turns_about_it)


def test_a_new_parent_keeps_the_part_where_it_is_drawn():
    """The left ear, on the head, is hung from the body in the panel's parent list: its place is
    taken into the body's frame, so its pivot stays as far from the body's (about which the
    figure sways) before, after, saved and in the next start. Kept in the head's frame it would
    drop by the head's 170 pixels."""
    def ear(P):
        """The left ear picked in the list: its pivot's distance from the body's."""
        panel = open_panel(P, x.display)
        h.click(x.display, panel, EAR_LEFT_ROW)
        _, at, image = crossandface(P)
        assert not pixels(image, FACE_CROSS), "the face's crosses on an ear"
        return panel, math.dist(at, ROOT_PIVOT)

    def hang_and_save(P):
        # (0, -170) + (-36, -96) from the body's pivot, give or take the head's lag.
        panel, drawn = ear(P)
        assert abs(drawn - math.hypot(36, 266)) <= 6, drawn
        h.click(x.display, panel, PARENT_LIST)
        h.click(x.display, panel, PARENT_BODY)
        time.sleep(0.5)
        _, at, _ = crossandface(P)
        assert abs(math.dist(at, ROOT_PIVOT) - math.hypot(36, 266)) <= 3, at
        save(x.display, panel, path, before_text)

    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        folder, path, before_text = foxfile(scratch)
        session(scratch, x, folder, hang_and_save)
        with open(path) as f:
            changed = changed_lines(f.read(), before_text)
        # One line changed: the ear's parent, and its place in the body's frame.
        assert len(changed) == 1, changed
        part, old = (json.loads(line.strip().rstrip(",")) for line in changed[0])
        assert part == dict(old, parent="body", at=[-36, -266]), part
        again = session(scratch, x, folder, ear)[1]
        assert abs(again - math.hypot(36, 266)) <= 3, again


def eyes_apart(face):
    (x1, y1), (x2, y2) = face.eyes
    return math.dist((x1, y1), (x2, y2))


def face_crosses(face, image):
    """Whether the face's three crosses show: the eyes' about the eyes drawn under them."""
    blue = pixels(image, FACE_CROSS)
    if len(blue) < 3 * 40:
        return False
    for ex, ey in face.eyes:  # the eye's top-left corner; its point is its centre
        if sum(1 for x, y in blue if abs(x - ex - 7) <= 14 and abs(y - ey - 7) <= 14) < 40:
            return False
    return True


def drag_eye(program, display, panel, dx, dy):
    """Drags the first eye's cross by (dx, dy) window pixels; returns the eyes' distance after
    it."""
    def face():
        return h.wait_for_face(program, 10, face_crosses, "the face's crosses")[0]

    def taken():
        distance = eyes_apart(face())
        return distance if distance > 56 else None

    return drag(program, display, panel, lambda: [c + 7 for c in face().eyes[0]], dx, dy, taken,
                "the eye's cross")


def test_drag_an_eye_save_and_start_again():
    def drag_and_save(P):
        panel = open_head(P, x.display)
        face, _ = h.wait_for_face(P, 10, face_crosses, "the face's crosses")
        assert abs(eyes_apart(face) - 52) <= 2, face.eyes  # (44, 60) and (96, 60)
        # 10 left and 8 up: the eyes 62.5 pixels apart, give or take the head's turn.
        distance = drag_eye(P, x.display, panel, -10, -8)
        assert abs(distance - math.hypot(62, 8)) <= 3, distance
        save(x.display, panel, path, before_text)
        return distance

    def eye_there(P):
        face, _ = h.wait_for_face(P, 10)
        assert abs(eyes_apart(face) - distance) <= 2, (face.eyes, distance)

    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        folder, path, before_text = foxfile(scratch)
        before = json.loads(before_text)
        distance = session(scratch, x, folder, drag_and_save)
        with open(path) as f:
            after = json.load(f)
        # The first eye moved by the drag turned into the head's image; nothing else changed.
        eye, was = after["face"]["eyes"][0], before["face"]["eyes"][0]
        assert abs(math.dist(eye, was) - math.hypot(10, 8)) <= 2, (eye, was)
        assert eye[0] < was[0] and eye[1] < was[1], (eye, was)
        after["face"]["eyes"][0] = was
        assert after == before, after
        # The next start draws the eye at its new point.
        session(scratch, x, folder, eye_there)


def test_undo_takes_the_drag_back():
    def drag_and_undo(P):
        panel = open_head(P, x.display)
        assert drag_pivot(P, x.display, panel, 30, 0) > 65
        h.click(x.display, panel, UNDO_BUTTON)
        time.sleep(0.5)
        face, at, _ = crossandface(P)
        assert abs(math.dist(at, face.centre()) - 60) <= 3

    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        session(scratch, x, fox(scratch), drag_and_undo)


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
        # The face's points, on the face's part: read with it, set either or both.
        reply = await ask(ws, {"part": "head", "face": {"mouth": [70, 96]}})
        assert reply["part"]["face"] == {"eyes": [[44, 60], [96, 60]], "mouth": [70, 96]}, reply
        reply = await ask(ws, {"part": "head"})
        assert reply["part"]["face"]["mouth"] == [70, 96], reply
        # Refusals: one line naming the part and the key; nothing changes.
        for message, says in [
                ({"part": "tail", "spring": {"stiffness": 2}}, "part 'tail': spring's \"stiffness\""),
                ({"part": "tail", "pivot": [1, 2, 3]}, "part 'tail': \"pivot\""),
                ({"part": "head", "parent": "ear-left"}, "part 'head': \"parent\" 'ear-left' hangs from it"),
                ({"part": "tail", "wings": 1}, "part 'tail': unknown key \"wings\""),
                ({"part": "tail", "face": {"mouth": [1, 2]}},
                 "part 'tail': \"face\" is set on the face's part 'head'"),
                ({"part": "head", "face": {"eyes": [[1, 2]]}}, "part 'head': face's \"eyes\""),
                ({"part": "nose"}, "no part named 'nose'"),
                ({"part": 3}, "part takes a part's name")]:
            reply = await ask(ws, message)
            assert says in reply.get("error", ""), (message, reply)
            assert "\n" not in reply["error"]
        reply = await ask(ws, {"part": "tail"})
        assert reply["part"]["parent"] == "head" and reply["part"]["pivot"] == [22, 120], reply
        # A new parent without a place: the ear stays where it is drawn, in the body's frame.
        reply = await ask(ws, {"part": "ear-left", "parent": "body"})
        assert {k: reply["part"][k] for k in ("parent", "at", "angle")} == {
            "parent": "body", "at": [-36, -266], "angle": -20}, reply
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
        tests += [test_drag_the_pivot_save_and_start_again,
                  test_a_new_parent_keeps_the_part_where_it_is_drawn,
                  test_drag_an_eye_save_and_start_again, test_undo_takes_the_drag_back]
    if "control" in GROUPS:
        tests += [test_control_reads_and_sets_a_part]
    h.run_tests(tests)
