"""Expressions, the bounce and scripts on the real program: keys 1 and 0 switch the head in the
window (its colours read from screenshots); a script switches it in a render; two renders of one
script give the same frames; the bounce lifts the figure for a loud clip and not at all for a
silent one; bad script lines and unknown expressions are refused before anything starts.

usage: test_expressions.py <figure> <repository root> window|render|refusals"""
import hashlib
import os
import struct
import subprocess

import harness as h

BINARY, ROOT, GROUPS = h.args()
RESOURCES = os.path.join(ROOT, "resources")
BLUSH = (232, 96, 104)  # the blushing head's cheeks (tools/makeassets.py)
EYE_WHITE = (250, 250, 250)  # the surprised head's eye whites
W, H = h.WIDTH, h.HEIGHT


def near(colours, colour, tolerance):
    return sum(1 for c in colours if all(abs(a - b) <= tolerance for a, b in zip(c, colour)))


def clip(path, seconds, amplitude, rate=22050):
    """A WAV clip of a 440 Hz square wave of that amplitude (0: silence)."""
    n = int(seconds * rate)
    values = [amplitude if (k * 880 // rate) % 2 else -amplitude for k in range(n)]
    with open(path, "wb") as f:
        f.write(h.wav(1, 1, 16, struct.pack("<%dh" % n, *values), rate))


def run(*args, cwd=None):
    done = subprocess.run([BINARY, "--resources", RESOURCES] + list(args), cwd=cwd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)
    err = done.stderr.decode(errors="replace")
    for mark in h.SANITIZER_MARKS:
        assert mark not in err, "sanitizer report on stderr:\n" + err[-4000:]
    return done


def render(scratch, name, *args):
    done = run("--render", scratch.join(name), *args, cwd=scratch.path)
    assert done.returncode == 0, "%s: status %d, %r" % (name, done.returncode, done.stderr[-600:])
    return scratch.join(name)


def frames(path):
    """Every decoded frame as RGB bytes."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], stdout=subprocess.PIPE, check=True, timeout=300).stdout
    size = W * H * 3
    assert raw and len(raw) % size == 0, "%s: %d bytes decoded" % (path, len(raw))
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def colours(frame):
    return list(zip(frame[0::3], frame[1::3], frame[2::3]))


def lowest(frame):
    """How far above the bottom edge the figure's lowest pixel lies in the middle columns, where
    its root turns about the bottom centre of its sprite: the sway does not move it there."""
    for y in range(H - 1, -1, -1):
        row = frame[(y * W + 636) * 3:(y * W + 645) * 3]
        if any(abs(row[i] - 125) > 24 for i in range(0, len(row), 3)):
            return H - 1 - y
    return None


# --- window -----------------------------------------------------------------------------------

def test_keys_switch_the_expressions_in_the_window():
    with h.Scratch() as scratch, h.Xvfb(scratch.path) as x:
        program = h.Program(BINARY, ROOT, scratch, display=x.display, audio="dummy",
                            args=["--mute"])
        try:
            program.run_for(1.0)

            def showing(colour, wanted):
                def check(face, image):
                    return (near(image.colours(), colour, 2) > 50) == wanted
                return check

            face, image = h.wait_for_face(program, 15, showing(BLUSH, False), "the base head")
            assert near(image.colours(), EYE_WHITE, 2) == 0, "eye whites on the base head"
            program.key("1")
            h.wait_for_face(program, 15, showing(BLUSH, True), "the blushing head after key 1")
            program.key("2")
            _, image = h.wait_for_face(program, 15, showing(EYE_WHITE, True),
                                       "the surprised head after key 2")
            assert near(image.colours(), BLUSH, 2) == 0, "blush left on the surprised head"
            program.key("9")  # there is no ninth: the surprised head stays
            _, image = h.wait_for_face(program, 15, showing(EYE_WHITE, True), "still surprised")
            program.key("0")
            _, image = h.wait_for_face(program, 15, showing(EYE_WHITE, False),
                                       "the base head after key 0")
            assert near(image.colours(), BLUSH, 2) == 0
            assert program.quit_with_escape() == 0
        finally:
            program.close()
        h.frame_numbers(program.stdout())
        h.assert_no_sanitizer_report(program)


def test_a_script_directs_the_window():
    """The window plays a script's lines on its clock, through the keys' own path: key 2 shows
    the surprised head; and a script's Escape ends the program as the key does. (Screenshots
    under a loaded Xvfb can take seconds, so only lasting states are looked for.)"""
    with h.Scratch() as scratch, h.Xvfb(scratch.path) as x:
        with open(scratch.join("surprise.txt"), "w") as f:
            f.write("1 key 2\n")
        with open(scratch.join("leave.txt"), "w") as f:
            f.write("# ends the run\n2 key escape\n")
        program = h.Program(BINARY, ROOT, scratch, display=x.display, audio="dummy",
                            args=["--mute", "--script", scratch.join("surprise.txt")])
        try:
            program.find_window()
            h.wait_for_face(program, 40, lambda f, i: near(i.colours(), EYE_WHITE, 2) > 50,
                            "the surprised head from the script's key 2")
            assert program.quit_with_escape() == 0
        finally:
            program.close()
        h.frame_numbers(program.stdout())
        h.assert_no_sanitizer_report(program)
        program = h.Program(BINARY, ROOT, scratch, display=x.display, audio="dummy",
                            args=["--mute", "--script", scratch.join("leave.txt")])
        try:
            assert program.wait(h.STARTUP_DEADLINE) == 0, "status after the script's escape"
        finally:
            program.close()
        numbers = h.frame_numbers(program.stdout())[1]
        # Two seconds of 32 ms frames, however slow: the line waited for its time.
        assert 15 <= len(numbers) <= 64, "the run ended after %d frames" % len(numbers)
        h.assert_no_sanitizer_report(program)


# --- render -----------------------------------------------------------------------------------

def test_a_script_switches_the_expression_in_a_render():
    with h.Scratch() as scratch:
        script = scratch.join("scene.txt")
        with open(script, "w") as f:
            f.write("# the surprise comes at half a second\n0.5 expression surprised\n"
                    "1.0 expression base\n")
        shots = frames(render(scratch, "scene.mp4", "--script", script, "--seconds", "1.5"))
        assert len(shots) == 45, len(shots)
        # H.264's 4:2:0 colours blur the small eye whites: about 130 pixels come back near them.
        whites = [near(colours(shots[k]), EYE_WHITE, 24) for k in (14, 15, 29, 30)]
        # Frame 15 is the first whose clock (500 ms) reaches the line; frame 30 (1000 ms) too.
        assert whites[0] == 0 and whites[1] > 60 and whites[2] > 60 and whites[3] == 0, whites


def test_two_renders_of_one_script_are_the_same():
    """Keys, the kick's random turns, a reach with a glide, expressions, the bounce and a clip
    started halfway: the decoded frames hash the same, the video lasts as long as the clip the
    script starts, which cuts the first clip short, and its sound is that clip from its line."""
    with h.Scratch() as scratch:
        clip(scratch.join("hello.wav"), 2.0, 9000)
        clip(scratch.join("quiet.wav"), 3.0, 0)
        with open(scratch.join("scene.txt"), "w") as f:
            f.write("0.2 key space\n0.4 key n\n0.5 press left 900 200\n0.9 move 1000 100\n"
                    "1.2 release left\n1.3 key 1\n1.4 bounce 30\n1.5 voice hello.wav\n"
                    "2.0 expression surprised\n")
        hashes, lengths = [], []
        for name in ("one.mp4", "two.mp4"):
            shots = frames(render(scratch, name, "--script", scratch.join("scene.txt"), "--voice",
                                  scratch.join("quiet.wav")))
            lengths.append(len(shots))
            hashes.append(hashlib.sha256(b"".join(shots)).hexdigest())
        # The clip started at 1.5 s ends at 3.5 s, later than a second after the last line.
        assert lengths == [105, 105], lengths
        assert hashes[0] == hashes[1], hashes
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", scratch.join("one.mp4"), "-f",
                              "s16le", "-ac", "1", "-ar", "48000", "-"], stdout=subprocess.PIPE,
                             check=True, timeout=300).stdout
        sound = struct.unpack("<%dh" % (len(raw) // 2), raw)
        before, after = sound[:int(1.45 * 48000)], sound[int(1.55 * 48000):int(3.45 * 48000)]
        assert max(map(abs, before)) < 300, "the first clip, silence, is not silent"
        loud = [max(map(abs, after[i:i + 480])) for i in range(0, len(after), 480)]
        assert min(loud) > 6000, "the clip is not heard from its line on: %s" % loud[:10]


def test_the_bounce_follows_a_loud_clip_and_stays_down_for_silence():
    with h.Scratch() as scratch:
        clip(scratch.join("loud.wav"), 1.5, 12000)
        clip(scratch.join("silent.wav"), 1.5, 0)
        heights = {}
        hashes = {}
        for voice, bounce in (("loud", 40), ("loud", 0), ("silent", 40), ("silent", 0)):
            name = "%s%d.mp4" % (voice, bounce)
            shots = frames(render(scratch, name, "--voice", scratch.join(voice + ".wav"),
                                  "--bounce", str(bounce)))
            heights[name] = [lowest(shots[k]) for k in (20, 30, 40)]
            hashes[name] = hashlib.sha256(b"".join(shots)).hexdigest()
        # A peak of twice the mouth's full opening: the whole 40 pixels, eased in within frames.
        assert all(38 <= v <= 41 for v in heights["loud40.mp4"]), heights
        assert heights["loud0.mp4"] == [0, 0, 0], heights
        assert heights["silent40.mp4"] == [0, 0, 0], heights
        assert hashes["silent40.mp4"] == hashes["silent0.mp4"], "silence moved the figure"


# --- refusals ---------------------------------------------------------------------------------

def test_bad_script_lines_and_unknown_expressions_are_refused():
    """Status 2 and one line naming the file and line, before any window opens or any file is
    written (a render is asked for, and nothing may appear)."""
    cases = [
        ("1 wave hello\n", ":1: unknown action 'wave'"),
        ("2 key n\n1 key m\n", ":2: the time 1 goes back"),
        ("1 press left 2000 10\n", ":1: the pointer's place"),
        ("# a missing clip\n1 voice nothere.wav\n", ":2: cannot load the voice clip "),
        ("1 expression grumpy\n", ":1: no expression named 'grumpy': there are base, blush, "
                                  "surprised"),
        ("1 say\n", ":1: say takes the words to say"),
    ]
    with h.Scratch() as scratch:
        script = scratch.join("scene.txt")
        for text, says in cases:
            with open(script, "w") as f:
                f.write(text)
            done = run("--script", script, "--render", "out.mp4", cwd=scratch.path)
            err = done.stderr.decode()
            what = "%r: status %d, stderr %r" % (text, done.returncode, err)
            assert done.returncode == 2 and done.stdout == b"", what
            assert err.startswith(script + says), what
            assert err.count("\n") == 1, what
            assert os.listdir(scratch.path) == ["scene.txt"], os.listdir(scratch.path)
        done = run("--expression", "grumpy", cwd=scratch.path)
        err = done.stderr.decode()
        assert done.returncode == 2 and done.stdout == b"", err
        assert err.startswith("figure: no expression named 'grumpy' in %s/expressions: there are "
                              "base, blush, surprised\n" % RESOURCES), err
        done = run("--script", scratch.join("none.txt"), cwd=scratch.path)
        assert done.returncode == 2 and done.stdout == b"", done.stderr
        assert done.stderr.decode().startswith("figure: cannot read the script "), done.stderr


GROUPS_OF_TESTS = {
    "window": [test_keys_switch_the_expressions_in_the_window, test_a_script_directs_the_window],
    "render": [test_a_script_switches_the_expression_in_a_render,
               test_two_renders_of_one_script_are_the_same,
               test_the_bounce_follows_a_loud_clip_and_stays_down_for_silence],
    "refusals": [test_bad_script_lines_and_unknown_expressions_are_refused],
}

if __name__ == "__main__":
    h.run_tests([t for g in (GROUPS or sorted(GROUPS_OF_TESTS)) for t in GROUPS_OF_TESTS[g]])
