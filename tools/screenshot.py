"""Takes the README picture: the figure reaching up and to the right for a held left button, with
its eyes and mouth open, in a private Xvfb run by the end-to-end tests' harness. Builds nothing.

usage: python3 tools/screenshot.py [binary (default build/figure)] [output (default
       docs/screenshot.png)]
"""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness as h  # noqa: E402


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(ROOT, "build", "figure"))
    output = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                             os.path.join(ROOT, "docs", "screenshot.png"))
    if not os.access(binary, os.X_OK):
        sys.exit("no program at %s" % binary)
    with h.Scratch("figure-screenshot-") as scratch, h.Xvfb(scratch.path) as xvfb:
        program = h.Program(binary, ROOT, scratch, display=xvfb.display)
        try:
            program.run_for(4)  # the figure assembles from the corner and settles
            program.point(900, 230)
            program.button(1, True)
            time.sleep(1.5)  # the arm reaches
            # The mouth follows the voice clip and the eyes blink: wait for open eyes and the
            # mouth at least 8 pixels tall.
            _, image = h.wait_for_face(program, 20, lambda face, _: any(
                m[3] >= 8 for m in face.mouths), "open eyes and an open mouth")
            program.button(1, False)
            program.quit_with_escape()
        finally:
            program.close()
        ppm = scratch.join("shot.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (image.width, image.height) + bytes(image.data))
        os.makedirs(os.path.dirname(output), exist_ok=True)
        subprocess.run(["convert", ppm, output], check=True)
    print("%s: %dx%d" % (output, image.width, image.height))


if __name__ == "__main__":
    main()
