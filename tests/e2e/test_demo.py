"""The recording tools/demo.sh makes without a display: an animated GIF of the figure in its
colours, from its first drawn frame on."""
import os
import subprocess
import sys

import harness as h

BINARY, ROOT, _ = h.args()
sys.path.insert(0, os.path.join(ROOT, "tools"))
import demogif  # noqa: E402

BLUE = (0x42, 0x85, 0xCC)  # the torso's and the arms' blue
GREY = "#7D7D7D"  # the background


def colours(gif, frame):
    """The colours of one frame of the GIF, as it shows (frames coalesced), as (r, g, b)."""
    done = subprocess.run(["convert", "%s[%d]" % (gif, frame), "-coalesce", "-depth", "8",
                           "-format", "%c", "histogram:info:-"], check=True,
                          stdout=subprocess.PIPE, timeout=60)
    found = set()
    for line in done.stdout.decode().splitlines():
        values = line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
        found.add(tuple(int(float(v)) for v in values))
    return found


def has_blue(found):
    return any(all(abs(c - b) <= 16 for c, b in zip(colour, BLUE)) for colour in found)


def test_a_grey_first_frame_keeps_the_colours():
    with h.Scratch() as scratch:
        frames = [scratch.join("f%d.png" % i) for i in range(3)]
        subprocess.run(["convert", "-size", "64x64", "xc:" + GREY, frames[0]], check=True)
        for frame in frames[1:]:
            subprocess.run(["convert", "-size", "64x64", "xc:" + GREY, "-fill", "#4285CC",
                            "-draw", "rectangle 10,10 40,40", frame], check=True)
        gif = scratch.join("out.gif")
        demogif.writegif(frames, gif)
        assert has_blue(colours(gif, 1)), colours(gif, 1)


def test_the_recording_starts_at_the_figure_in_its_blue():
    with h.Scratch() as scratch:
        gif = scratch.join("demo.gif")
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "demogif.py"), BINARY,
                               gif], cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=240)
        assert done.returncode == 0, done.stderr.decode()
        first = colours(gif, 0)
        assert len(first) > 1, "the first frame is the bare background: %r" % first
        assert has_blue(first), first


if __name__ == "__main__":
    h.run_tests([test_a_grey_first_frame_keeps_the_colours,
                 test_the_recording_starts_at_the_figure_in_its_blue])
