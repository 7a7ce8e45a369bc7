#!/usr/bin/env python3
"""Records the figure where there is no display: runs the program in a private X server with no
sound for about five seconds, saves what it drew as an animated GIF and ends it with Escape.
Usage: tools/demogif.py <figure binary> <output.gif> [program options...]"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness as h  # noqa: E402

SECONDS = 5.0
FRAME_DELAY_CS = 10  # each GIF frame shows for 1/10 s
FIRST_DRAWN = 60.0  # seconds a slow first start may take to draw the figure


def capture(window, display, frame):
    subprocess.run(["import", "-window", window, frame], check=True,
                   env=dict(os.environ, DISPLAY=display), timeout=30)


def drawn(frame):
    """True once the frame holds more than one colour: the figure, not only the background."""
    colours = subprocess.run(["convert", frame, "-format", "%k", "info:"], check=True,
                             stdout=subprocess.PIPE, timeout=30).stdout
    return int(colours) > 1


def writegif(frames, output):
    """The frames (image files) as an animated GIF, in colour whatever the first one holds."""
    os.makedirs(os.path.dirname(output), exist_ok=True)
    # TrueColor: ImageMagick 6 would otherwise write the whole GIF grey when its first frame has
    # no colour in it.
    subprocess.run(["convert", "-delay", str(FRAME_DELAY_CS), "-loop", "0"] + frames +
                   ["-type", "TrueColor", "-layers", "Optimize", output], check=True, timeout=300)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with h.Scratch("figure-demo-") as scratch, h.Xvfb(scratch.path) as x:
        program = h.Program(binary, root, scratch, display=x.display, args=sys.argv[3:])
        try:
            program.find_window()
            # The recording starts at the first frame the figure is drawn in: a slow start (a
            # fresh machine) first shows the bare background.
            first = scratch.join("frame000.png")
            h.wait_until(lambda: capture(program.window, x.display, first) or drawn(first),
                         FIRST_DRAWN, "the figure's first frame")
            frames, end = [first], time.monotonic() + SECONDS
            while time.monotonic() < end:
                time.sleep(max(0.0, FRAME_DELAY_CS / 100 - 0.05))
                frame = scratch.join("frame%03d.png" % len(frames))
                capture(program.window, x.display, frame)
                frames.append(frame)
            status = program.quit_with_escape()
        finally:
            program.close()
        if status != 0:
            sys.exit("the program ended with status %d:\n%s" % (status, program.stderr()))
        writegif(frames, output)
    print("Recorded %d frames of the figure in %s; open it with an image viewer or a browser."
          % (len(frames), output))


if __name__ == "__main__":
    main()
