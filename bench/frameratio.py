#!/usr/bin/env python3
"""Compares the frame period of the figure with that of a minimal SDL program drawing the same.

Both sleep 32 ms a frame, so the period over 32 ms shows how much the frame's own work adds. The
two run in turns (figure, minimal, figure, minimal, ...) in one private Xvfb so that background
load falls on both alike. Each prints one line a frame; stdout is line-buffered with stdbuf so
every line can be timed as it arrives. Run from the repository root:

    python3 bench/frameratio.py --real build/figure --minimal build/bench/minimal
"""

import argparse
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Scratch, Xvfb  # noqa: E402

FRAME = re.compile(rb"-?\d+$")
SLEEP_MS = 32.0


def stop(process, timeout=10):
    """SIGTERM becomes a quit event, so the program ends its frame and cleans up."""
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def cputime(stat):
    """Seconds of CPU time (user and system) in a /proc/PID/stat or /proc/PID/task/TID/stat."""
    with open(stat) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Frames:
    """Runs a program with its stdout line-buffered and keeps the arrival time of each frame
    line in `times`; leaving the block stops it, and a failed run ends the script with the
    program's last words."""

    def __init__(self, command, env):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["stdbuf", "-oL", *command], env=env,
                                        stdout=subprocess.PIPE, stderr=self.errors)
        self.times = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            if FRAME.search(line.rstrip(b"\n")):
                self.times.append(time.monotonic())

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        stop(self.process)
        self.reader.join(10)
        self.errors.seek(0)
        said = self.errors.read().decode(errors="replace").strip().splitlines()[:3]
        if self.process.returncode != 0 or failure[0] is not None:
            print(f"{self.process.args[2]} exited with status {self.process.returncode}"
                  + "".join("\n  " + line for line in said), file=sys.stderr)
        if self.process.returncode != 0 and failure[0] is None:
            sys.exit(1)


def frame_times(program, display, seconds, extra=()):
    """Runs the program for the given time; returns the arrival times of its frame lines."""
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    with Frames([program, *extra], env) as run:
        time.sleep(seconds)
    return run.times


def span(times, warmup):
    """(seconds, frame periods) after the first `warmup` seconds of frames."""
    if not times:
        return 0.0, 0
    kept = [t for t in times if t >= times[0] + warmup]
    if len(kept) < 2:
        return 0.0, 0
    return kept[-1] - kept[0], len(kept) - 1


def count(totals, name, round_, times, warmup):
    """Adds one run's frame periods to totals[name] ([seconds, periods]) and prints its line."""
    seconds, periods = span(times, warmup)
    if periods == 0:
        sys.exit(f"{name}: no frames counted")
    totals[name][0] += seconds
    totals[name][1] += periods
    ms = 1000 * seconds / periods
    print(f"round {round_} {name:8s} {periods + 1:4d} frames  "
          f"{ms:6.2f} ms/frame  {ms / SLEEP_MS:.3f} x 32 ms", flush=True)


def means(totals):
    """Prints each run's mean frame period; returns them as multiples of 32 ms."""
    ratio = {}
    for name, (seconds, periods) in totals.items():
        ms = 1000 * seconds / periods
        ratio[name] = ms / SLEEP_MS
        print(f"{name:8s} mean frame period {ms:6.2f} ms = {ratio[name]:.3f} x 32 ms")
    return ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--real", default="build/figure")
    parser.add_argument("--minimal", default="build/bench/minimal")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--warmup", type=float, default=1.0,
                        help="seconds of frames left out at the start of each run")
    parser.add_argument("--real-args", default="",
                        help="options for the real program, such as --mic (the dummy driver's "
                        "capture device)")
    args = parser.parse_args()
    extra = {"real": shlex.split(args.real_args), "minimal": []}

    programs = {"real": os.path.abspath(args.real), "minimal": os.path.abspath(args.minimal)}
    totals = {name: [0.0, 0] for name in programs}
    with Scratch(prefix="figure-frameratio-") as scratch, Xvfb(scratch.path) as xvfb:
        display = xvfb.display
        for round_ in range(1, args.rounds + 1):
            for name, path in programs.items():
                count(totals, name, round_,
                      frame_times(path, display, args.seconds, extra[name]), args.warmup)

    ratio = means(totals)
    print(f"real / minimal frame period: {ratio['real'] / ratio['minimal']:.3f}")


if __name__ == "__main__":
    main()
