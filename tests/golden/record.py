"""The pinned record of the whole program: the real program, preloaded with the shim, runs each
input script of this folder on a fake clock and writes down every frame's observable effect:
the SDL calls that draw (texture, rectangles, angle, centre, colour), sleep, open, queue and
start the audio, and its standard output, one line per call. The result must equal the record
kept beside the script, line for line.

usage: record.py <figure binary> <shim.so> <repository root> [--update] [script name ...]

--figure-file first has the program write its built-in figure as resources/figure.json (with
--write-figure) and then runs each script with that file: the same records must come out, but
for the numbers of the textures, which follow the order the images are loaded in (the figure
file names them in the order of the parts); both records number them by their first use.

--update rewrites the records instead of comparing: use it (through tools/record.sh) only after
a change that is meant to change what the program draws, plays or prints, and read the diff.
"""
import argparse
import glob
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness as h  # noqa: E402

# The runs' voice clip is made here rather than taken from resources/, so that a new recording
# of the voice does not change the records. It is loud from its first tenth of a second, so the
# mouth of the first frame (values 451 to 500) opens, and its bytes vary from value to value, so
# each printed byte pins the playback position. 4 s at 11025 Hz: it ends around frame 125.
RATE = 11025


def voice_clip(path):
    values = []
    for k in range(4 * RATE):
        envelope = 20000 * abs(math.sin(math.pi * k / 4000))
        values.append(int(envelope * math.sin(k * 0.9)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(values), *values))


def script_frames(path):
    with open(path) as f:
        for line in f:
            if line.startswith("# frames "):
                return int(line.split()[2])
    raise AssertionError("%s has no '# frames N' line" % path)


def run(binary, shim, root, script, scratch, figure_file=False):
    """Runs one script; returns the record as a list of lines."""
    folder = os.path.join(scratch, "run")
    os.makedirs(os.path.join(folder, "resources"))
    for image in ("body.bmp", "head.bmp", "arm.bmp"):
        shutil.copy(os.path.join(root, "resources", image), os.path.join(folder, "resources"))
    voice_clip(os.path.join(folder, "resources", "audio.wav"))
    if figure_file:
        written = os.path.join(folder, "resources", "figure.json")
        subprocess.run([binary, "--write-figure", written], cwd=folder, check=True,
                       stdin=subprocess.DEVNULL, env=dict(os.environ, SDL_VIDEODRIVER="dummy"),
                       timeout=60)
        assert '"lower-torso"' in open(written).read()
    calls = os.path.join(scratch, "calls.txt")
    env = h.shim_environment(shim, frames=script_frames(script), script=script, record=calls,
                             log=os.path.join(scratch, "shim.log"))
    done = subprocess.run([binary], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    err = done.stderr.decode(errors="replace")
    for mark in h.SANITIZER_MARKS:
        assert mark not in err, "sanitizer report on stderr:\n" + err[-4000:]
    return merge(open(calls).read().splitlines(), done.stdout, done.returncode)


def merge(calls, out, status):
    """Puts the program's output among the calls, where it was printed: the error text just
    before the loop's start time is taken, each frame's byte after the frame's clock reading."""
    text, numbers = h.frame_numbers(out)
    lines = ["print %r" % "Hello world!"]
    ticks = 0
    for call in calls:
        if call.startswith("ticks "):
            if ticks == 0:
                lines.append("print %r" % text.decode(errors="replace"))
                lines.append(call)
            else:
                lines.append(call)
                if ticks <= len(numbers):
                    lines.append("print %d" % numbers[ticks - 1])
            ticks += 1
        else:
            lines.append(call)
    assert ticks - 1 == len(numbers), "%d clock readings, %d printed frames" % (ticks - 1,
                                                                               len(numbers))
    lines.append("print %r" % "Performing cleanup!")
    lines.append("exit %d" % status)
    return lines


def by_first_use(record):
    """The record with its textures renumbered in the order the frames first draw them; where
    they are made, only their sizes are kept."""
    names = {}
    for line in record:
        if line.startswith("copy "):
            names.setdefault(line.split()[1], "T%d" % len(names))
    out = []
    for line in record:
        words = line.split(" ")
        if len(words) > 1 and words[0] == "copy" and words[1] in names:
            words[1] = names[words[1]]
        elif len(words) > 1 and words[0] == "texture":
            del words[1]
        out.append(" ".join(words))
    return out


def first_difference(name, expected, actual):
    """A readable account of where two records part: the frame, the lines around the first
    difference, and what each side has there."""
    n = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
             min(len(expected), len(actual)))
    frame = "start-up"
    for line in expected[:n + 1]:
        if line.startswith("frame "):
            frame = line
    text = ["%s: the record differs from line %d on (%s):" % (name, n + 1, frame)]
    for i in range(max(0, n - 4), n):
        text.append("    %s" % expected[i])
    text.append("  - %s" % (expected[n] if n < len(expected) else "(end of the record)"))
    text.append("  + %s" % (actual[n] if n < len(actual) else "(end of this run)"))
    later = sum(1 for a, b in zip(expected[n:], actual[n:]) if a != b)
    text.append("  %d differing lines in all; %d lines kept, %d now" % (
        later + abs(len(expected) - len(actual)), len(expected), len(actual)))
    return "\n".join(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("shim")
    parser.add_argument("root")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--figure-file", action="store_true")
    parser.add_argument("names", nargs="*")
    a = parser.parse_intermixed_args()
    scripts = sorted(glob.glob(os.path.join(HERE, "*.script")))
    if a.names:
        scripts = [s for s in scripts if os.path.basename(s)[:-len(".script")] in a.names]
    failed = 0
    for script in scripts:
        name = os.path.basename(script)[:-len(".script")]
        keep = os.path.join(HERE, name + ".record")
        with h.Scratch("figure-record-") as scratch:
            actual = run(os.path.abspath(a.binary), a.shim, a.root, script, scratch.path,
                         a.figure_file)
        if a.update:
            with open(keep, "w") as f:
                f.write("\n".join(actual) + "\n")
            print("wrote %s (%d lines)" % (keep, len(actual)))
            continue
        expected = open(keep).read().splitlines() if os.path.exists(keep) else []
        if a.figure_file:
            expected, actual = by_first_use(expected), by_first_use(actual)
        if expected == actual:
            print("ok   %s (%d lines)" % (name, len(actual)))
        else:
            failed += 1
            print("FAIL " + first_difference(name, expected, actual))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
