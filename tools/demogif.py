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


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with h.Scratch("figure-demo-") as scratch, h.Xvfb(scratch.path) as x:
        program = h.Program(binary, root, scratch, display=x.display, args=sys.argv[3:])
        try:
            program.find_window()
            frames, end = [], time.monotonic() + SECONDS
            while time.monotonic() < end:
                frame = scratch.join("frame%03d.png" % len(frames))
                subprocess.run(["import", "-window", program.window, frame], check=True,
                               env=dict(os.environ, DISPLAY=x.display), timeout=30)
                frames.append(frame)
                time.sleep(max(0.0, FRAME_DELAY_CS / 100 - 0.05))
            status = program.quit_with_escape()
        finally:
            program.close()
        if status != 0:
            sys.exit("the program ended with status %d:\n%s" % (status, program.stderr()))
        os.makedirs(os.path.dirname(output), exist_ok=True)
        subprocess.run(["convert", "-delay", str(FRAME_DELAY_CS), "-loop", "0"] + frames +
                       ["-layers", "Optimize", output], check=True, timeout=300)
    print("Recorded %d frames of the figure in %s; open it with an image viewer or a browser."
          % (len(frames), output))


if __name__ == "__main__":
    main()
