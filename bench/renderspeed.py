#!/usr/bin/env python3
"""Measures a render's speed beside FFmpeg's own: the figure renders the voice clip to a 720p
.mp4, then the ffmpeg program re-encodes that video with the same settings, in turns (render,
transcode, render, transcode, ...) so that background load falls on both alike. Prints each
round's wall-clock and CPU times, how many times faster than real time the render ran, and the
ratio of the two, in wall-clock time and in CPU time (which other load on the machine disturbs
less). Run from the repository root:

    python3 bench/renderspeed.py --figure build/figure [--rounds 3] [--seconds N]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

TRANSCODE = ["-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p",
             "-c:a", "aac"]


def timed(argv):
    """Runs argv to the end; returns (wall seconds, CPU seconds of it and its threads)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def length(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "csv=p=0", path], stdout=subprocess.PIPE, check=True).stdout
    return float(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--figure", default="build/figure")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", help="render this long instead of the clip's length")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="renderspeed-") as scratch:
        video, again = os.path.join(scratch, "render.mp4"), os.path.join(scratch, "again.mp4")
        render = [os.path.abspath(args.figure), "--render", video]
        if args.seconds:
            render += ["--seconds", args.seconds]
        transcode = ["ffmpeg", "-v", "error", "-y", "-i", video] + TRANSCODE + [again]
        print("round  render wall/CPU s  real-time x  transcode wall/CPU s  render/transcode "
              "wall, CPU")
        rows = []
        for n in range(args.rounds):
            rw, rc = timed(render)
            seconds = length(video)
            tw, tc = timed(transcode)
            rows.append((rw, rc, tw, tc))
            print("%5d  %8.2f / %5.2f  %11.1f  %11.2f / %5.2f  %16.2f, %.2f" %
                  (n + 1, rw, rc, seconds / rw, tw, tc, rw / tw, rc / tc), flush=True)
        rw, rc, tw, tc = (sum(r[i] for r in rows) for i in range(4))
        print("all    %8.2f / %5.2f  %11.1f  %11.2f / %5.2f  %16.2f, %.2f" %
              (rw, rc, seconds * len(rows) / rw, tw, tc, rw / tw, rc / tc))
        print("video: %.2f s, 1280 x 720, 30 frames a second; %d CPUs" % (seconds,
                                                                          os.cpu_count()))


if __name__ == "__main__":
    sys.exit(main())
