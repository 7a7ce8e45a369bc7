"""What a start costs: the window program and figure-render, each run many times, medians.

- `--version`: wall-clock time from the start to the exit, and the most resident memory, for
  both programs: what loading each program's libraries costs, before it does anything.
- The window program's first frame: under a private Xvfb, with --mute, from the start to its
  first per-frame line (the first frame drawn and presented, after its 32 ms sleep).
- A render of one frame: from the start to a whole one-frame .mp4, run as figure-render and as
  `figure --render` (which starts figure-render in its place).

usage: startup.py --figure FIGURE [--renderer FIGURE-RENDER] [--runs N]
(run from the repository root; cmake --build build --target startup runs it on the build)"""
import argparse
import os
import pty
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness as h  # noqa: E402


def timed(argv, env, cwd=None):
    """Seconds from the start to the exit, and the most resident memory in KiB. GNU time starts
    the program: a process forked from this one would count Python's memory as its own."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + argv, env=env, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        took = time.monotonic() - start
        return took, int(report.read().split()[-1])


def first_frame(figure, env):
    """Seconds from the start to the first per-frame line; a terminal makes the output line by
    line, as a person sees it."""
    main, side = pty.openpty()
    start = time.monotonic()
    proc = subprocess.Popen([figure, "--mute"], env=env, stdin=subprocess.DEVNULL, stdout=side,
                            stderr=subprocess.DEVNULL)
    os.close(side)
    text = b""
    try:
        while text.count(b"\n") < 2:  # "Hello world!", then the first frame's number
            chunk = os.read(main, 4096)
            assert chunk, "the program ended: %r" % text
            text += chunk
        return time.monotonic() - start
    finally:
        proc.kill()
        proc.wait()
        os.close(main)


def times(seconds):
    """Median and fastest, in ms: on a busy machine the fastest run is the steadier figure."""
    return statistics.median(seconds) * 1000, min(seconds) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--figure", required=True)
    parser.add_argument("--renderer")
    parser.add_argument("--runs", type=int, default=20)
    a = parser.parse_args()
    a.figure = os.path.abspath(a.figure)
    a.renderer = a.renderer and os.path.abspath(a.renderer)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME="/nonexistent")
    rows = []
    programs = [("figure", a.figure)] + ([("figure-render", a.renderer)] if a.renderer else [])
    for name, path in programs:
        runs = [timed([path, "--version"], env) for _ in range(a.runs)]
        rows.append(("%s --version" % name, times([t for t, _ in runs]),
                     statistics.median(m for _, m in runs) / 1024))
    with h.Scratch("figure-startup-") as xdir, h.Xvfb(xdir.path) as x:
        shown = dict(env, DISPLAY=x.display, SDL_VIDEODRIVER="x11")
        runs = [first_frame(a.figure, shown) for _ in range(a.runs)]
        rows.append(("figure: start to its first frame", times(runs), None))
    if a.renderer:
        resources = ["--resources", os.path.join(os.getcwd(), "resources")]
        for name, argv in (("figure-render out.mp4", [a.renderer, "out.mp4"]),
                           ("figure --render out.mp4", [a.figure, "--render", "out.mp4"])):
            with tempfile.TemporaryDirectory() as folder:
                runs = [timed(argv + ["--seconds", "0.001"] + resources, env, folder)
                        for _ in range(a.runs)]
            rows.append(("%s, one frame, to a whole file" % name, times([t for t, _ in runs]),
                         statistics.median(m for _, m in runs) / 1024))
    print("%d runs each: median (fastest) time, median of the most resident memory" % a.runs)
    for what, (ms, fastest), mib in rows:
        print("%-52s %6.1f ms (%6.1f)%s" % (what, ms, fastest,
                                           "" if mib is None else "  %5.1f MiB" % mib))


if __name__ == "__main__":
    main()
