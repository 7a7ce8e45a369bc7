"""Hostile files wherever the program reads one: a folder, a FIFO, a device, a file too large, a
clip at an absurd rate or without sound, names with control bytes. At the start each ends the
program with one short line and its status, never a crash or a wait; dropped on the running
window each is refused with its reason and the figure goes on drawing. Groups: start, drops
(the drop shim, tests/e2e/dropshim.cpp, is the argument after the group)."""
import os
import re
import time

import harness as h

BINARY, ROOT, ARGS = h.args()
GROUP = ARGS[0]

def folder(path):
    os.makedirs(path)


def fifo(path):
    os.mkfifo(path)


def link_to(target):
    return lambda path: os.symlink(target, path)


def sparse(size):
    """A file of `size` bytes that takes no room: a cap must refuse it before reading it."""
    def make(path):
        with open(path, "wb") as f:
            f.truncate(size)
    return make


def content(data):
    def make(path):
        with open(path, "wb") as f:
            f.write(data)
    return make


ONE_HZ = content(h.wav(1, 1, 16, b"\x10\x20" * 64, rate=1))
EMPTY_DATA = content(h.wav(1, 1, 16, b""))
SCRIPT_HINT = "Try 'figure --help' for more."

# name, what is put where (a path in the scratch folder, how it is made), the program's
# arguments, its status, and what its one line on stderr says (a regular expression).
START = [
    ("a folder as the script", [], ["--script", "/tmp"], 2,
     r"cannot read the script /tmp: a folder, not a file"),
    ("a FIFO as the script", [("scene.txt", fifo)], ["--script", "scene.txt"], 2,
     r"cannot read the script scene\.txt: a named pipe \(FIFO\), not a file"),
    ("an endless device as the script", [], ["--script", "/dev/zero"], 2,
     r"cannot read the script /dev/zero: a device, not a file"),
    ("a script over its cap", [("scene.txt", sparse((1 << 20) + 1))], ["--script", "scene.txt"],
     2, r"cannot read the script scene\.txt: larger than 1 MiB"),
    ("a FIFO as a script's clip", [("scene.txt", content(b"1 voice v.wav\n")), ("v.wav", fifo)],
     ["--script", "scene.txt"], 2,
     r"scene\.txt:1: cannot load the voice clip v\.wav: a named pipe \(FIFO\), not a file"),
    ("a script's clip at 1 Hz, whose cue's length would overflow",
     [("scene.txt", content(b"1 voice v.wav\n")), ("v.wav", ONE_HZ)], ["--script", "scene.txt"],
     2, r"scene\.txt:1: cannot load the voice clip v\.wav: a rate of 1 Hz is outside 8000 to "),
    ("a huge word in a script", [("scene.txt", content(b"9" * 500000 + b"x key f\n"))],
     ["--script", "scene.txt"], 2,
     r"scene\.txt:1: a line starts with its time, seconds from 0 to 86400, not '9{60}\u2026'"),
    ("a folder named like the head", [("resources/head.png", folder)], [], 1,
     r"cannot open the image resources/head\.png: a folder, not a file\. Run the program"),
    ("a FIFO as the head", [("resources/head.png", fifo)], [], 1,
     r"cannot open the image resources/head\.png: a named pipe \(FIFO\), not a file\. "),
    ("the head linked to an endless device", [("resources/head.png", link_to("/dev/zero"))], [],
     1, r"cannot open the image resources/head\.png: a device, not a file\. "),
    ("an image over its cap", [("resources/body.png", sparse((64 << 20) + 1))], [], 1,
     r"cannot read the image resources/body\.png: larger than 64 MiB\. Use a smaller image"),
    ("a folder named like a mouth", [("resources/mouth-A.png", folder)],
     ["--mouth", "shapes"], 1,
     r"cannot open the image resources/mouth-A\.png: a folder, not a file\. "),
    ("a folder named like an expression's head", [("resources/expressions/sad/head.png", folder)],
     [], 1, r"cannot open the image resources/expressions/sad/head\.png: a folder, not a file"),
    ("a FIFO as the voice", [("v.wav", fifo)], ["--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: a named pipe \(FIFO\), not a file\. Pass --voice"),
    ("a folder as the voice", [("v.wav", folder)], ["--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: a folder, not a file\. "),
    ("a clip over its cap", [("v.wav", sparse((128 << 20) + 1))], ["--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: larger than 128 MiB\. "),
    ("a clip at 1 Hz", [("v.wav", ONE_HZ)], ["--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: a rate of 1 Hz is outside 8000 to 192000\. "),
    ("a clip without sound", [("v.wav", EMPTY_DATA)], ["--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: it holds no sound: its data chunk is empty\. "),
    ("the cues of a FIFO", [("v.wav", fifo)], ["--cues", "--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: a named pipe \(FIFO\), not a file"),
    ("the cues of a clip at 1 Hz", [("v.wav", ONE_HZ)], ["--cues", "--voice", "v.wav"], 1,
     r"cannot load the voice clip v\.wav: a rate of 1 Hz is outside 8000 to 192000"),
    ("a FIFO as the settings file", [("figure.conf", fifo)], ["--config", "figure.conf"], 1,
     r"cannot read the settings file figure\.conf: a named pipe \(FIFO\), not a file"),
    ("an expression's name with an escape", [], ["--expression", "x\x1b[31mred" + "y" * 100000],
     2, r"no expression named 'x\\x1B\[31mredy{51}\u2026' in resources/expressions: there are "),
]


def run_start_case(name, files, args, status, says):
    with h.Scratch() as scratch:
        scratch.with_resources(ROOT)
        for path, make in files:
            make(scratch.join(path))
        program = h.Program(BINARY, scratch.path, scratch, display=X.display, args=args)
        try:
            got = program.wait()  # a wait on a FIFO or an endless read fails here
        finally:
            program.close()
        h.assert_no_sanitizer_report(program)
        err = program.stderr()
        assert got == status, "%s: status %s, stderr %r" % (name, got, err[:300])
        lines = [line for line in err.splitlines() if line != SCRIPT_HINT]
        assert len(lines) == 1, "%s: not one line: %r" % (name, err[:300])
        # A script's bad line starts with its place, as a compiler's message does.
        assert re.fullmatch("(figure: )?" + says + r".*", lines[0]), (name, lines[0][:300])
        assert len(lines[0]) < 300 and "\x1b" not in lines[0], (name, lines[0][:300])


def test_hostile_files_at_the_start():
    failures = []
    for case in START:
        try:
            run_start_case(*case)
        except AssertionError as e:
            failures.append(str(e))
    assert not failures, "\n".join(failures)


# Dropped on the running window: what is made, what is dropped, the reason it is refused with.
# The figure, its voice and the program go on.
DROPS = [
    ("figure/head.bmp", folder, "figure",
     "cannot open the image %s/figure/head.bmp: a folder, not a file"),
    ("pipe.wav", fifo, "pipe.wav",
     "cannot load the voice clip %s/pipe.wav: a named pipe (FIFO), not a file"),
    ("folder.wav", folder, "folder.wav",
     "cannot use the figure in %s/folder.wav/: it has no body.png or body.bmp"),
    ("zero.wav", link_to("/dev/zero"), "zero.wav",
     "cannot load the voice clip %s/zero.wav: a device, not a file"),
    ("slow.wav", ONE_HZ, "slow.wav",
     "cannot load the voice clip %s/slow.wav: a rate of 1 Hz is outside 8000 to 192000"),
    ("empty.wav", EMPTY_DATA, "empty.wav",
     "cannot load the voice clip %s/empty.wav: it holds no sound: its data chunk is empty"),
]


def test_hostile_drops_leave_the_figure_drawing():
    dropshim = ARGS[1]
    with h.Scratch() as scratch:
        request = scratch.join("drop.txt")
        os.makedirs(scratch.join("figure"))
        for name in ("body", "arm"):
            with open(scratch.join("figure", name + ".bmp"), "wb") as f:
                f.write(h.bmp(128, 128))
        P = h.Program(BINARY, ROOT, scratch, display=X.display,
                      env={"LD_PRELOAD": dropshim, "DROPSHIM_FILE": request})
        try:
            P.find_window()
            for made, make, dropped, says in DROPS:
                make(scratch.join(made))
                with open(request + ".new", "w") as f:
                    f.write(scratch.join(dropped))
                os.rename(request + ".new", request)
                h.wait_until(lambda: not os.path.exists(request), 10, "the drop to be taken")
                h.wait_until(lambda: says % scratch.path in P.stderr() or not P.running(), 10,
                             "the reason for %s" % dropped)
                assert P.running(), "the program ended on the drop of %s: %s" % (dropped,
                                                                                 P.stderr())
                # Still drawing: the figure sways and blinks (every 79 frames).
                first = P.screenshot(keep=False).data
                h.wait_until(lambda: P.screenshot(keep=False).data != first, 30,
                             "the figure to move after the drop of %s" % dropped)
            # A clip at an absurd rate never reached the device: quitting does not wait on it.
            assert P.quit_with_escape() == 0
        finally:
            P.close()
        h.assert_no_sanitizer_report(P)
        lines = [line for line in P.stderr().splitlines() if line.startswith("figure: ")]
        assert len(lines) == len(DROPS), lines  # one line each


def test_a_long_dropped_clip_is_read_while_the_figure_moves():
    """A dropped clip of nearly ten minutes is read and its mouth shapes found off the frame: the
    frame goes on answering the control server's questions, each from a frame of its own, until
    the new voice opens the mouth."""
    import asyncio
    from controlclient import ask, connect, free_port, quit_checked
    dropshim = ARGS[1]
    with h.Scratch() as scratch:
        request = scratch.join("drop.txt")
        with open(scratch.join("silent.wav"), "wb") as f:
            f.write(h.wav(1, 1, 16, b"\x00\x00" * 48000, rate=48000))
        # 590 seconds at 96 kHz of a loud square wave: 113 MB to read, convert and analyse.
        with open(scratch.join("long.wav"), "wb") as f:
            f.write(h.wav(1, 1, 16, (b"\x10\x30" * 48 + b"\xf0\xcf" * 48) * 590 * 1000,
                          rate=96000))
        port = free_port()
        P = h.Program(BINARY, ROOT, scratch, display=X.display,
                      args=["--voice", scratch.join("silent.wav"), "--mouth", "shapes",
                            "--control", str(port), "--control-token", "t"],
                      env={"LD_PRELOAD": dropshim, "DROPSHIM_FILE": request})
        try:
            P.find_window()

            async def watch():
                ws = await connect("ws://127.0.0.1:%d/" % port, "t")
                state = await ask(ws, {"get": "state"})
                assert state["mouth"] == "X", state
                with open(request + ".new", "w") as f:
                    f.write(scratch.join("long.wav"))
                os.rename(request + ".new", request)
                start = last = time.monotonic()
                stall = 0.0
                while state["mouth"] == "X":
                    assert last - start < 60, "the dropped clip never spoke"
                    await asyncio.sleep(0.02)
                    state = await ask(ws, {"get": "state"})  # answered by the frame
                    now = time.monotonic()
                    stall, last = max(stall, now - last), now
                await ws.close()
                return last - start, stall

            took, stall = asyncio.run(watch())
            print("the clip took %.2f s to come; the longest wait for an answer was %.2f s"
                  % (took, stall))
            assert took > 0.5, "too quick to show anything: %.2f s" % took
            assert stall < took / 2, (took, stall)
            assert "figure: " not in P.stderr(), P.stderr()
        finally:
            quit_checked(P)


if __name__ == "__main__":
    tests = {"start": [test_hostile_files_at_the_start],
             "drops": [test_hostile_drops_leave_the_figure_drawing],
             "longdrop": [test_a_long_dropped_clip_is_read_while_the_figure_moves]}[GROUP]
    # Wide enough for the settings window a refused drop opens beside the figure's.
    with h.Scratch() as xdir, h.Xvfb(xdir.path, "2400x800x24") as X:
        h.run_tests(tests)
