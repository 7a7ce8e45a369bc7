"""Takes the README picture of the settings window (F1) beside the figure: the microphone on a
green background for a chroma key, a tone that swells and fades as the voice, and a gate set, in
a private Xvfb run by the end-to-end tests' harness. Builds nothing.

usage: python3 tools/settingsshot.py [binary (default build/figure)] [output (default
       docs/settings.png)]
"""
import math
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness as h  # noqa: E402

RATE = 22050


def voice(path, seconds=60):
    """A 220 Hz tone swelling and fading twice a second, as the program captures it."""
    values = bytearray()
    for k in range(RATE * seconds):
        swell = abs(math.sin(k * math.pi * 2 / RATE))
        values += int(14000 * swell * math.sin(k * 2 * math.pi * 220 / RATE)).to_bytes(
            2, "little", signed=True)
    with open(path, "wb") as f:
        f.write(values)


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(ROOT, "build", "figure"))
    output = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                             os.path.join(ROOT, "docs", "settings.png"))
    if not os.access(binary, os.X_OK):
        sys.exit("no program at %s" % binary)
    with h.Scratch("figure-settingsshot-") as scratch, \
            h.Xvfb(scratch.path, "2400x800x24") as xvfb:
        voice(scratch.join("voice.raw"))
        program = h.Program(binary, ROOT, scratch, display=xvfb.display, audio="disk",
                            env={"SDL_DISKAUDIOFILEIN": scratch.join("voice.raw"),
                                 "XDG_CONFIG_HOME": "/home/you/.config"},  # only shown
                            args=["--mic", "--background", "00FF00", "--threshold", "3000"])
        try:
            program.run_for(3)  # the figure assembles from the corner and settles
            program.key("F1")
            panel = h.wait_until(lambda: h.xdotool(xvfb.display, "search", "--onlyvisible",
                                                   "--name", "^figure settings$")[1].split(),
                                 10, "the settings window")[0]
            # The pointer off both windows; a frame with the meter well above the gate.
            h.xdotool(xvfb.display, "mousemove", 5, 790)
            time.sleep(1.3)
            h.wait_for_face(program, 20, lambda face, _: any(m[3] >= 12 for m in face.mouths),
                            "an open mouth")
            x, y = window_position(xvfb.display, program.window)
            px, py = window_position(xvfb.display, panel)
            env = dict(os.environ, DISPLAY=xvfb.display)
            whole = scratch.join("whole.png")
            subprocess.run(["import", "-window", "root", whole], env=env, check=True)
            program.quit_with_escape()
        finally:
            program.close()
        right = px + 460
        os.makedirs(os.path.dirname(output), exist_ok=True)
        subprocess.run(["convert", whole, "-crop", "%dx%d+%d+%d" % (right - x, 720, x, y),
                        "+repage", "-resize", "1400x", output], check=True)
    print("%s from %dx720 pixels" % (output, right - x))


def window_position(display, window):
    rc, out = h.xdotool(display, "getwindowgeometry", "--shell", window)
    assert rc == 0, "getwindowgeometry failed"
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


if __name__ == "__main__":
    main()
