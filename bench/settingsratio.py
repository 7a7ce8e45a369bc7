#!/usr/bin/env python3
"""Compares the figure's frame period with its settings window open (F1) and closed.

The program runs in turns (closed, open, closed, open, ...) in one private Xvfb wide enough for
the settings window beside the figure's, so that background load falls on both alike. Each run
waits for the figure's window; the open runs then press F1 and wait for the settings window; the
frames are counted from then on, after a warm-up. On a shared machine the period follows the
load more than the program, so the CPU time the program and the X server spend per frame is
given too (from /proc, Linux). Run from the repository root:

    python3 bench/settingsratio.py --real build/figure
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from frameratio import Frames, count, cputime, means  # noqa: E402
from harness import Scratch, Xvfb, wait_until, xdotool  # noqa: E402


def window(display, title):
    rc, out = xdotool(display, "search", "--onlyvisible", "--name", "^%s$" % title)
    return out.split()[0] if rc == 0 and out.split() else None


def frame_times(program, xvfb, seconds, panel, cpu):
    """Runs the program for the given time once its window (and panel) shows; returns the
    arrival times of its frame lines from then on, and adds the CPU seconds it and the X
    server used meanwhile to cpu[0]."""
    display = xvfb.display
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11")
    stats = []
    with Frames([program], env) as run:
        stats = ["/proc/%d/stat" % pid for pid in (run.process.pid, xvfb.proc.pid)]
        figure = wait_until(lambda: window(display, "hello window"), 30, "the figure's window")
        xdotool(display, "windowfocus", "--sync", figure)
        if panel:
            xdotool(display, "key", "F1")
            wait_until(lambda: window(display, "figure settings"), 30, "the settings window")
        start = time.monotonic()
        used = sum(map(cputime, stats))
        time.sleep(seconds)
        cpu[0] += sum(map(cputime, stats)) - used
    return [t for t in run.times if t >= start]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--real", default="build/figure")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--warmup", type=float, default=1.0)
    args = parser.parse_args()
    program = os.path.abspath(args.real)
    totals = {"closed": [0.0, 0], "open": [0.0, 0]}
    cpu = {name: [0.0] for name in totals}
    frames = {name: 0 for name in totals}
    with Scratch(prefix="figure-settingsratio-") as scratch, \
            Xvfb(scratch.path, "2400x800x24") as xvfb:
        for round_ in range(1, args.rounds + 1):
            for name in totals:
                times = frame_times(program, xvfb, args.seconds, name == "open", cpu[name])
                count(totals, name, round_, times, args.warmup)
                frames[name] += len(times)
    ratio = means(totals)
    for name in totals:
        print(f"{name:8s} CPU time of the program and the X server: "
              f"{1000 * cpu[name][0] / frames[name]:.2f} ms a frame")
    print(f"open / closed frame period: {ratio['open'] / ratio['closed']:.3f}")


if __name__ == "__main__":
    main()
