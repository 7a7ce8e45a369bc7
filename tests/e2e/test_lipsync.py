"""Lip-sync: the cues of clips of every kind and of spoken text, the clips that cannot be read,
and the nine shapes drawn in renders, by the figure or from its own mouth-*.png images.

usage: test_lipsync.py <figure> <repository root> cues|render"""
import json
import math
import os
import re
import struct
import subprocess

import harness as h

BINARY, ROOT, GROUP = h.args()
RATE = 22050
FPS = 30
# The outline of each drawn shape, width x height of its black: A to H, then X.
OUTLINES = {"A": (40, 5), "B": (36, 10), "C": (36, 16), "D": (44, 26), "E": (26, 16),
            "F": (14, 14), "G": (34, 5), "H": (34, 17), "X": (26, 3)}
SPEECH = "Bob moves food to a warm pool, then laughs loudly."


def run(*args, cwd=None):
    done = subprocess.run([BINARY] + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600)
    for mark in h.SANITIZER_MARKS:
        assert mark.encode() not in done.stderr, done.stderr[-4000:]
    return done


def clip(path, values, rate=RATE, channels=1, bits=16):
    """A WAV of mono values from -1 to 1, every channel alike."""
    if bits == 8:
        data = bytes(max(0, min(255, int(128 + 127 * v))) for v in values for _ in range(channels))
    else:
        data = struct.pack("<%dh" % (len(values) * channels),
                           *[int(32000 * v) for v in values for _ in range(channels)])
    with open(path, "wb") as f:
        f.write(h.wav(1, channels, bits, data, rate))
    return path


def vowel(rate, seconds):
    """A voice-like sound: the harmonics of 150 Hz, falling off."""
    return [sum(math.sin(2 * math.pi * 150 * k * i / rate) / k for k in range(1, 20)) / 3
            for i in range(int(rate * seconds))]


def cues(done):
    """The cues printed, checked for form: (seconds, shape) per line, in order, each a change."""
    assert done.returncode == 0, done.stderr
    text = done.stdout.decode()
    lines = text.splitlines()
    assert text.endswith("\n") and lines, text
    parsed = []
    for line in lines:
        assert re.fullmatch(r"\d+\.\d\d\t[A-HX]", line), repr(line)
        seconds, shape = line.split("\t")
        parsed.append((float(seconds), shape))
    assert parsed[0][0] == 0
    for (t0, s0), (t1, s1) in zip(parsed, parsed[1:]):
        assert t1 > t0 and s1 != s0, text
    return parsed


def jsoncues(done, seconds, tsv):
    """The JSON form: the same cues, each ending where the next starts, the last at the end."""
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)["cues"]
    assert [(c["start"], c["value"]) for c in got] == tsv
    for a, b in zip(got, got[1:]):
        assert a["end"] == b["start"]
    assert got[-1]["end"] == round(seconds, 2), got[-1]
    assert re.fullmatch(rb'\{"cues":\[(\{"start":\d+\.\d\d,"end":\d+\.\d\d,"value":"[A-HX]"\},?)+'
                        rb'\]\}\n', done.stdout), done.stdout[:200]


# --- cues ---------------------------------------------------------------------------------------

def test_clip_cues():
    """Silence rests throughout; a tone is cues of the form asked for, the last held to the end;
    a voice between silences is shut, then moving, then shut, at every rate, channel count and
    depth; the folder's audio.wav is the voice without --voice, and a lone .wav argument too."""
    with h.Scratch() as scratch:
        silence = clip(scratch.join("silence.wav"), [0] * RATE)
        assert run("--cues", "--voice", silence).stdout == b"0.00\tX\n"
        tone = clip(scratch.join("tone.wav"),
                    [math.sin(2 * math.pi * 440 * i / RATE) for i in range(2 * RATE)])
        tsv = cues(run("--cues", "--voice", tone))
        assert tsv[-1][0] < 2
        jsoncues(run("--cues", "--voice", tone, "--cues-format", "json"), 2.0, tsv)
        for rate, channels, bits in ((22050, 1, 16), (8000, 1, 16), (44100, 2, 16),
                                     (11025, 2, 8)):
            values = [0.0] * (rate // 2) + vowel(rate, 1.0) + [0.0] * (rate // 2)
            path = clip(scratch.join("voice-%d-%d-%d.wav" % (rate, channels, bits)), values, rate,
                        channels, bits)
            what = "%d Hz, %d channels, %d bits" % (rate, channels, bits)
            got = cues(run("--cues", path))  # a lone .wav is the voice
            assert got[0] == (0, "X"), (what, got)
            moving = [t for t, s in got if s != "X"]
            # Within 100 ms of the voice's start and end: an artificial vowel, not speech.
            assert moving and 0.4 <= moving[0] <= 0.6, (what, got)
            assert got[-1][1] == "X" and 1.4 <= got[-1][0] <= 1.6, (what, got)
            assert all(t < 1.6 for t in moving), (what, got)
            jsoncues(run("--cues", path, "--cues-format", "json"), 2.0, got)
        resources = scratch.with_resources(ROOT).join("resources")
        assert run("--cues", "--resources", resources).stdout == \
            run("--cues", os.path.join(resources, "audio.wav")).stdout


def test_unreadable_clips():
    """A clip that cannot be read: status 1, one line naming the file, nothing on stdout."""
    with h.Scratch() as scratch:
        with open(scratch.join("text.wav"), "w") as f:
            f.write("not a clip\n")
        open(scratch.join("empty.wav"), "w").close()
        clip(scratch.join("slow.wav"), [0.5] * 4000, rate=4000)
        for name in ("missing.wav", "text.wav", "empty.wav", "slow.wav"):
            path = scratch.join(name)
            done = run("--cues", "--voice", path)
            err = done.stderr.decode()
            assert done.returncode == 1 and done.stdout == b"", (name, done)
            assert err.count("\n") == 1 and err.startswith("figure: ") and path in err, err
        os.makedirs(scratch.join("folder"))
        done = run("--cues", "--resources", scratch.join("folder"))
        assert done.returncode == 1 and b"audio.wav" in done.stderr and done.stdout == b""


def test_usage_errors():
    """What cannot go together, and the values refused: status 2 before anything starts."""
    for args, reason in ((["--cues", "--mic"], b"--cues reads a clip or a text"),
                         (["--cues", "--cues-format", "xml"], b"--cues-format takes tsv or json"),
                         (["--cues-format", "json"], b"--cues-format sets the format of --cues"),
                         (["--mouth", "round"], b"--mouth takes open or shapes"),
                         (["--say", "hello", "--voice", "x.wav"], b"--say speaks a text"),
                         (["--say", "hello", "--mic"], b"--say speaks a text")):
        done = run(*args)
        assert done.returncode == 2 and reason in done.stderr and done.stdout == b"", (args, done)


def test_said_shapes():
    """The shapes of spoken text come in the order of its phonemes, in any of espeak-ng's
    languages (the 10 ms of rest before the first is too short to be seen, so the first takes
    its place); an unknown voice is a start failure naming it."""
    for text, voice, order in (("map", "en-us", "ACAX"), ("Bob", "en-us", "ADAX"),
                               ("Mama", "de", "ADADX"),
                               ("Bob moves food", "en-us", "ADAFGBGFBX")):
        got = cues(run("--cues", "--say", text, "--say-voice", voice))
        assert "".join(s for _, s in got) == order, (text, voice, got)
    done = run("--cues", "--say", "hello", "--say-voice", "nosuchvoice")
    assert done.returncode == 1 and b"nosuchvoice" in done.stderr and done.stdout == b""


# --- render -------------------------------------------------------------------------------------

def frames(path):
    """The decoded frames, grey bytes each."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], stdout=subprocess.PIPE, check=True, timeout=300).stdout
    size = h.WIDTH * h.HEIGHT * 3
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def boxes(frame, near):
    """Connected groups of pixels for which near(r, g, b) holds, as (x, y, w, h) from top to
    bottom. Only pixels whose red passes near's test with green and blue alike, or with one of
    them full, are looked at."""
    reds = frame[0::3].translate(bytes(1 if near(v, v, v) or near(v, 0, 0) or near(v, 0, 255)
                                       or near(v, 255, 0) else 0 for v in range(256)))
    found, i = set(), reds.find(1)
    while i >= 0:
        if near(frame[3 * i], frame[3 * i + 1], frame[3 * i + 2]):
            found.add((i % h.WIDTH, i // h.WIDTH))
        i = reds.find(1, i + 1)
    return sorted((b[:4] for b in h.connected_boxes(found)), key=lambda b: b[1] + b[3])


def dark(r, g, b):
    return r < 40 and g < 40 and b < 40


def expected(said):
    """The shape each frame of a render shows: the one at the playback position of its clock
    (the first frame at value 500, then frame k at k / 30 s, in whole milliseconds)."""
    def at(k):
        position = 500 if k == 0 else int(k * 1000 // FPS / 1000 * RATE)
        step = position * 100 // RATE
        return [s for seconds, s in said if round(seconds * 100) <= step][-1]
    return at


def test_drawn_shapes():
    """A talking video from a line of text: in every frame the mouth, the lowest black on the
    face, has the outline of the shape the cues give for that frame's time; with --mouth open,
    the open rectangle, 40 wide, or nothing."""
    with h.Scratch() as scratch:
        said = cues(run("--cues", "--say", SPEECH))
        # --say takes the shapes without being asked.
        done = run("--resources", os.path.join(ROOT, "resources"), "--say", SPEECH, "--render",
                   "talk.mov", cwd=scratch.path)
        assert done.returncode == 0, done.stderr
        shape = expected(said)
        seen = set()
        for k, frame in enumerate(frames(scratch.join("talk.mov"))):
            mouth = boxes(frame, dark)[-1]
            want = OUTLINES[shape(k)]
            assert abs(mouth[2] - want[0]) <= 1 and abs(mouth[3] - want[1]) <= 1, \
                "frame %d: mouth %r, shape %s wants %r" % (k, mouth, shape(k), want)
            seen.add(shape(k))
        assert len(seen) >= 6, seen
        # A script's say line starts a sound as a voice line does: the video lasts to the
        # speech's end, half a second (15 frames) later than the speech alone.
        talked = k + 1
        with open(scratch.join("scene.txt"), "w") as f:
            f.write("0.5 say %s\n" % SPEECH)
        done = run("--resources", os.path.join(ROOT, "resources"), "--script", "scene.txt",
                   "--render", "scene.mov", cwd=scratch.path)
        assert done.returncode == 0, done.stderr
        later = len(frames(scratch.join("scene.mov"))) - talked
        assert later in (15, 16), "%d frames more than the speech alone" % later
        done = run("--resources", os.path.join(ROOT, "resources"), "--say", "Bob", "--mouth",
                   "open", "--render", "open.mov", cwd=scratch.path)
        assert done.returncode == 0, done.stderr
        for k, frame in enumerate(frames(scratch.join("open.mov"))):
            mouth = boxes(frame, dark)[-1]
            assert mouth[2] in (15, 40), "frame %d: %r" % (k, mouth)  # an eye, or the open mouth


def test_own_images():
    """mouth-A.png and mouth-D.png in the folder stand for those shapes, centred on the mouth;
    the other shapes are still drawn; an expression's own mouth-A.png stands for the folder's
    while it is on; a broken one is a start failure naming it."""
    with h.Scratch() as scratch:
        resources = scratch.with_resources(ROOT).join("resources")
        red = h.png(30, 8, [b"\xff\0\0\xff" * 30] * 8)
        blue = h.png(16, 24, [b"\0\0\xff\xff" * 16] * 24)
        with open(os.path.join(resources, "mouth-A.png"), "wb") as f:
            f.write(red)
        with open(os.path.join(resources, "mouth-D.png"), "wb") as f:
            f.write(blue)
        said = cues(run("--cues", "--say", SPEECH))
        done = run("--resources", resources, "--say", SPEECH, "--mouth", "shapes", "--render",
                   "own.mov", cwd=scratch.path)
        assert done.returncode == 0, done.stderr
        shape = expected(said)
        kinds = {"A": (lambda r, g, b: r > 200 and g < 60 and b < 60, (30, 8)),
                 "D": (lambda r, g, b: b > 200 and r < 60 and g < 60, (16, 24))}
        counted = {"A": 0, "D": 0}
        for k, frame in enumerate(frames(scratch.join("own.mov"))):
            s = shape(k)
            dots = boxes(frame, dark)
            if s in kinds:
                near, size = kinds[s]
                own = boxes(frame, near)
                assert len(own) == 1, "frame %d (%s): %r" % (k, s, own)
                # Turned with the head, which sways by a few degrees: about its own size.
                assert abs(own[0][2] - size[0]) <= 3 and abs(own[0][3] - size[1]) <= 3, own
                # No drawn mouth beside it: the lowest black is an eye or eyebrow, 15 wide.
                assert dots[-1][2] <= 16, "frame %d: %r" % (k, dots)
                counted[s] += 1
            else:
                want = OUTLINES[s]
                assert abs(dots[-1][2] - want[0]) <= 1 and abs(dots[-1][3] - want[1]) <= 1, \
                    "frame %d (%s): %r" % (k, s, dots)
        assert counted["A"] > 0 and counted["D"] > 0, counted
        # An expression's folder holds mouths of its own too: its green A, the base figure's D.
        mood = os.path.join(resources, "expressions", "grin")
        os.makedirs(mood)
        with open(os.path.join(mood, "mouth-A.png"), "wb") as f:
            f.write(h.png(30, 8, [b"\0\xff\0\xff" * 30] * 8))
        done = run("--resources", resources, "--say", SPEECH, "--mouth", "shapes", "--expression",
                   "grin", "--render", "grin.mov", cwd=scratch.path)
        assert done.returncode == 0, done.stderr
        green = lambda r, g, b: g > 200 and r < 60 and b < 60
        for k, frame in enumerate(frames(scratch.join("grin.mov"))):
            own = {s: len(boxes(frame, kinds[s][0])) for s in "AD"}
            assert len(boxes(frame, green)) == (shape(k) == "A"), "frame %d (%s)" % (k, shape(k))
            assert own == {"A": 0, "D": int(shape(k) == "D")}, "frame %d: %r" % (k, own)
        with open(os.path.join(resources, "mouth-F.png"), "wb") as f:
            f.write(b"\x89PNG broken")
        done = run("--resources", resources, "--say", "hello", "--mouth", "shapes", "--render",
                   "broken.mov", cwd=scratch.path)
        assert done.returncode == 1 and b"mouth-F.png" in done.stderr, done.stderr
        assert not os.path.exists(scratch.join("broken.mov"))


GROUPS = {"cues": [test_clip_cues, test_unreadable_clips, test_usage_errors, test_said_shapes],
          "render": [test_drawn_shapes, test_own_images]}

if __name__ == "__main__":
    for test in GROUPS[GROUP[0]]:
        print(test.__name__, flush=True)
        test()
    print("ok")
