"""Figures of the user's own, described by a figure file, on the real program: every bad file
refused with its one line before a window opens; the two example figures drawn in the window;
a figure folder dropped on the window switching the figure, a bad one refused while the figure
goes on; a spring part's drawn angle, frame by frame in the record of the program's draw calls;
and two renders of the springy figure alike to the byte.

usage: test_figurefile.py <figure> <repository root> refusals|window <dropshim.so>|springs <shim.so>
                          |render"""
import json
import os
import shutil
import subprocess
import time

import harness as h

BINARY, ROOT, REST = h.args()
GROUP = REST[0]
FOX = os.path.join(ROOT, "examples", "fox")
BLOB = os.path.join(ROOT, "examples", "blob")


def fox_text():
    with open(os.path.join(FOX, "figure.json")) as f:
        return f.read()


def folder_with(scratch, name, text, images=("body.png", "head.png", "tail.png", "ear.png")):
    """A figure folder: the fox's images and `text` as its figure.json."""
    folder = scratch.join(name)
    os.makedirs(folder)
    for image in images:
        shutil.copy(os.path.join(FOX, image), folder)
    with open(os.path.join(folder, "figure.json"), "w") as f:
        f.write(text)
    return folder


def edited(change):
    """The fox's figure file as JSON, changed by `change`, as text."""
    figure = json.loads(fox_text())
    change(figure)
    return json.dumps(figure, indent=1)


def part(figure, name):
    return next(p for p in figure["parts"] if p["name"] == name)


def many_parts(figure):
    figure["parts"] += [{"name": "p%d" % i, "image": "ear.png", "parent": "body", "at": [0, 0]}
                        for i in range(60)]


# Each bad figure file and a part of the one line it must give.
BAD = [
    ('{"parts": [\n  {"name": "body",, }]}', "figure.json:2:19: syntax error"),
    (edited(lambda f: part(f, "tail").update(pivto=[1, 2])), "part 'tail': unknown key \"pivto\""),
    (edited(lambda f: part(f, "tail").update(parent="bdy")), "its parent 'bdy' is not a part"),
    (edited(lambda f: part(f, "tail").pop("parent")), "has no parent, and neither has part"),
    (edited(lambda f: (part(f, "head").update(parent="ear-left"),
                       part(f, "ear-left").update(parent="head"))), "run in a circle"),
    (edited(lambda f: part(f, "tail").update(name="head")), "part 'head': the name is taken"),
    (edited(lambda f: part(f, "tail").update(image="missing.png")),
     "part 'tail': cannot open the image"),
    (edited(lambda f: f.update(reach={"a": ["head", "body"]})),
     "reach \"a\": 'body' is not a child of 'head'"),
    (edited(lambda f: f["face"].update(part="nose")), "face's part \"nose\" is not a part"),
    (edited(many_parts), "lists 65 parts: a figure has at most 64"),
    (edited(lambda f: part(f, "tail")["spring"].update(stiffness=3)),
     "part 'tail': spring's \"stiffness\" is 3"),
]


def test_bad_files_refused_before_a_window():
    with h.Scratch() as scratch:
        for i, (text, said) in enumerate(BAD):
            folder = folder_with(scratch, "bad%d" % i, text)
            env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
            for args in (["--resources", folder, "--voice",
                          os.path.join(ROOT, "resources", "audio.wav")],
                         ["--figure", os.path.join(folder, "figure.json")]):
                done = subprocess.run([BINARY] + args, cwd=scratch.path, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                err = done.stderr.decode(errors="replace")
                what = "%s: status %d, stderr %r" % (said, done.returncode, err)
                assert done.returncode == 1, what
                assert done.stdout == b"", "a window was opened: " + what  # no Hello world!
                lines = err.strip().splitlines()
                assert len(lines) == 1 and said in lines[0], what
                assert "figure.json" in lines[0], what


def orange(image):
    return sum(1 for c in image.colours() if c[0] > 200 and 100 < c[1] < 140 and c[2] < 70)


def green(image):
    return sum(1 for c in image.colours() if c[1] > 180 and c[0] < 140 and c[2] < 140)


def test_examples_and_drops_in_the_window():
    dropshim = REST[1]
    with h.Scratch() as scratch:
        scratch.with_resources(ROOT)
        requests = scratch.join("drops.txt")
        program = h.Program(BINARY, scratch.path, scratch, display=X.display, args=(
            "--figure", os.path.join(FOX, "figure.json")),
            env={"LD_PRELOAD": dropshim, "DROPSHIM_FILE": requests})
        try:
            program.run_for(2)
            fox = program.screenshot()
            assert orange(fox) > 15000, "the fox is not drawn: %d orange pixels" % orange(fox)

            def drop(path):
                with open(requests + ".new", "w") as f:
                    f.write(path + "\n")
                os.rename(requests + ".new", requests)
                h.wait_until(lambda: not os.path.exists(requests), 10, "the drop to be taken")
                time.sleep(1.5)  # a blob has no face of black boxes for run_for to wait for
                return program.screenshot()

            bad = folder_with(scratch, "bad", edited(lambda f: part(f, "tail").update(
                parent="bdy")))
            still = drop(bad)
            assert orange(still) > 15000, "a refused figure changed the figure"
            assert "its parent 'bdy' is not a part" in program.stderr(), program.stderr()
            blob = drop(BLOB)
            assert green(blob) > 20000 and orange(blob) < 100, \
                "the dropped blob is not drawn: %d green, %d orange" % (green(blob), orange(blob))
            # Its eyes are images: white with a dark pupil (shut for a blink now and then).
            h.wait_until(lambda: sum(1 for c in program.screenshot(keep=False).colours()
                                     if min(c) > 240) > 200, 10, "the blob's open eye images")
            assert program.running(), "the program ended"
            status = program.quit_with_escape()
        finally:
            program.close()
        assert status == 0, program.stderr()
        h.assert_no_sanitizer_report(program)


def copies(record):
    """The sprite copies of each frame of a shim record: (texture, angle) lists."""
    frames, frame = [], []
    for line in open(record).read().splitlines():
        if line.startswith("copy "):
            words = line.split()
            frame.append((words[1], float(words[4])))
        elif line == "present":
            frames.append(frame)
            frame = []
    return frames


def traced(scratch, name, text, frames=240):
    """The per-frame (texture, angle) copies of the fox drawn from `text`, on the shim's clock,
    with a kick of Space at frame 60."""
    folder = folder_with(scratch, name, text)
    script = scratch.join(name + ".script")
    with open(script, "w") as f:
        f.write("# frames %d\n60 key Space\n" % frames)
    record = scratch.join(name + ".record")
    env = h.shim_environment(REST[1], frames=frames, script=script, record=record,
                             log=scratch.join(name + ".log"))
    subprocess.run([BINARY, "--figure", os.path.join(folder, "figure.json"), "--mute"],
                   cwd=ROOT, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True, timeout=300)
    return copies(record)


def test_a_spring_part_swings_within_its_limit_the_same_every_run():
    figure = json.loads(fox_text())
    tail = part(figure, "tail")
    limit, rest = tail["spring"]["limit"], tail["angle"]
    with h.Scratch() as scratch:
        springy = traced(scratch, "springy", fox_text())
        again = traced(scratch, "again", fox_text())
        del tail["spring"]
        stiff = traced(scratch, "stiff", json.dumps(figure))
    assert springy == again, "two runs of one script drew the spring differently"
    # Drawing order: tail, body, ears, head; angles are degrees times 57 / (180 / pi).
    to_degrees = 57 / 57.29577951308232
    swings = [(f[0][1] - f[1][1]) / to_degrees - rest for f in springy]
    plain = [(f[0][1] - f[1][1]) / to_degrees - rest for f in stiff]
    assert max(abs(a - b) for a, b in zip(swings, plain)) > 5, \
        "the spring's tail turns as the plain one does"
    # The drawn angle follows the swing with the part's smoothing, which can lag a little
    # beyond it while the body sways.
    assert max(abs(s) for s in swings[30:]) <= limit + 8, max(abs(s) for s in swings[30:])


def test_two_renders_alike():
    with h.Scratch() as scratch:
        sums = []
        for name in ("one.mov", "two.mov"):
            done = subprocess.run([BINARY, "--figure", os.path.join(FOX, "figure.json"),
                                   "--resources", os.path.join(ROOT, "resources"),
                                   "--render", scratch.join(name), "--seconds", "3"],
                                  cwd=scratch.path, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
            assert done.returncode == 0, done.stderr[-600:]
            sums.append(subprocess.run(["ffmpeg", "-v", "error", "-i", scratch.join(name),
                                        "-map", "0:v", "-f", "framemd5", "-"],
                                       stdout=subprocess.PIPE, check=True,
                                       timeout=300).stdout)
        assert sums[0] == sums[1], "two renders of the fox differ"
        frames = [line for line in sums[0].splitlines() if not line.startswith(b"#")]
        assert len(frames) == 90 and len(set(f.split()[-1] for f in frames)) > 30, \
            "the render does not move"


if __name__ == "__main__":
    if GROUP == "refusals":
        h.run_tests([test_bad_files_refused_before_a_window])
    elif GROUP == "window":
        with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
            h.run_tests([test_examples_and_drops_in_the_window])
    elif GROUP == "springs":
        h.run_tests([test_a_spring_part_swings_within_its_limit_the_same_every_run])
    elif GROUP == "render":
        h.run_tests([test_two_renders_alike])
    else:
        raise SystemExit("unknown group " + GROUP)
