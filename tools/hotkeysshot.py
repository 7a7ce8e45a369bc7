"""Takes the README picture of the settings window's Hotkeys section: four bindings, one of
them held by another program (a second figure), and a combination just set with Set, in a
private Xvfb run by the end-to-end tests' harness. Builds nothing.

usage: python3 tools/hotkeysshot.py [binary (default build/figure)] [output (default
       docs/hotkeys.png)]
"""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness as h  # noqa: E402

SET_BUTTON = (22, 600)  # with the four bindings listed and the line about the taken keys
TOP = 500  # the section's heading, in the window made 760 pixels high


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "figure")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "hotkeys.png")
    with h.Scratch() as scratch, h.Xvfb(scratch.path, screen="2700x800x24") as x:
        holder = h.Program(binary, ROOT, scratch, display=x.display, audio="dummy",
                           args=["--mute", "--hotkey", "ctrl+shift+m talk"])
        holder.find_window()
        with h.Scratch() as other:
            figure = h.Program(binary, ROOT, other, display=x.display, audio="dummy",
                               args=["--mute", "--hotkey", "ctrl+shift+1 expression blush",
                                     "--hotkey", "ctrl+shift+2 hold surprised", "--hotkey",
                                     "pause talk", "--hotkey", "ctrl+shift+m mute"])
            try:
                h.wait_until(lambda: "taken" in figure.stderr(), 30, "the line about ctrl+shift+m")
                rc, out = h.xdotool(x.display, "search", "--onlyvisible", "--name", h.TITLE)
                figure.window = [w for w in out.split() if w != holder.window][0]
                figure.key("F1")
                panel = h.wait_until(lambda: h.panel(x.display), 20, "the settings window")
                h.xdotool(x.display, "windowsize", "--sync", panel, 460, 760)
                time.sleep(1)
                h.click(x.display, panel, SET_BUTTON)
                h.press(x.display, panel, "alt+F5")
                time.sleep(1)
                env = dict(os.environ, DISPLAY=x.display)
                subprocess.run(["import", "-window", panel, "-crop", "460x%d+0+%d" %
                                (190, TOP), "+repage", output], env=env, check=True)
            finally:
                figure.close()
                holder.close()
    print(output)


if __name__ == "__main__":
    main()
