#!/usr/bin/python3
"""The frame period of the figure while a control client sends its heaviest messages back to
back, beside the same program idle.

One run of the figure in a private Xvfb with --control and --mouth shapes; its frame lines are
timed as they arrive. Idle and loaded phases take turns so that background load falls on both
alike. In a loaded phase one client sends, again and again, the longest say a client may ask for
(1,000 characters) and then a voice clip of nearly the longest length allowed (9 minutes 30 s,
22,050 Hz, read and analysed for its mouth shapes), each once the last is answered. The speech
and the clip are made on the program's worker thread; the frame only takes them. Needs Debian's
python3-websockets; run from the repository root:

    /usr/bin/python3 bench/controlheavy.py --figure build/figure
"""

import argparse
import asyncio
import json
import os
import socket
import sys
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Scratch, Xvfb, wav  # noqa: E402
from frameratio import SLEEP_MS, Frames  # noqa: E402
from controlload import cpu, period  # noqa: E402

TEXT = ("The quick brown fox jumps over the lazy dog, and then it says so again. " * 14)[:1000]


async def heavy(url, seconds, clip, work):
    """Sends say and voice in turn for `seconds`, each once the last is answered; returns the
    number of each answered and any error."""
    async with websockets.connect(url, max_size=None) as ws:
        counts = {"say": 0, "voice": 0}
        errors = []
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            # A new text each time: a text said again comes from the synthesiser's cache.
            said = TEXT[:990] + " %09d" % (counts["say"] + counts["voice"])
            for message in ({"say": said, "id": "say"}, {"voice": clip, "id": "voice"}):
                if work != "both" and work != message["id"]:
                    continue
                await ws.send(json.dumps(message))
                while True:
                    reply = json.loads(await ws.recv())
                    if reply.get("id") == message["id"]:
                        break
                counts[message["id"]] += 1
                if "error" in reply:
                    errors.append(reply["error"])
        return counts, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--figure", default="build/figure")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--work", choices=("both", "say", "voice"), default="both",
                        help="the messages sent: both in turn, or only one of them")
    args = parser.parse_args()

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    url = "ws://127.0.0.1:%d/" % port
    with Scratch(prefix="figure-controlheavy-") as scratch, Xvfb(scratch.path) as xvfb:
        clip = scratch.join("long.wav")
        with open(clip, "wb") as out:  # a square wave of 100 Hz, loud and quiet by turns
            second = (b"\x00\x30" * 110 + b"\x00\xd0" * 110) * 100 + b"\x00\x00" * 50
            out.write(wav(1, 1, 16, second * 570))
        env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        with Frames([os.path.abspath(args.figure), "--mute", "--mouth", "shapes", "--control",
                     str(port)], env) as run:
            times, pid = run.times, run.process.pid
            time.sleep(3)  # start-up and the first frames
            idle, loaded = [], []
            for round_ in range(1, args.rounds + 1):
                start, c0 = time.monotonic(), cpu(pid)
                time.sleep(args.seconds)
                idle.append(period(times, start, time.monotonic()))
                start, c1 = time.monotonic(), cpu(pid)
                counts, errors = asyncio.run(heavy(url, args.seconds, clip, args.work))
                end, c2 = time.monotonic(), cpu(pid)
                loaded.append(period(times, start, end))
                if errors:
                    sys.exit("refused: %s" % errors[0])
                # CPU a second of the frame thread and of the whole program, idle and loaded.
                print(f"round {round_}: idle {idle[-1]:.2f} ms, loaded {loaded[-1]:.2f} ms "
                      f"({loaded[-1] / idle[-1]:.3f} x), {counts['say']} says and "
                      f"{counts['voice']} voices answered in {end - start:.1f} s; CPU of the "
                      f"frames {(c1[1] - c0[1]) / args.seconds:.1%} idle, "
                      f"{(c2[1] - c1[1]) / (end - start):.1%} loaded; of the program "
                      f"{(c1[0] - c0[0]) / args.seconds:.1%} idle, "
                      f"{(c2[0] - c1[0]) / (end - start):.1%} loaded", flush=True)
    mean_idle, mean_loaded = sum(idle) / len(idle), sum(loaded) / len(loaded)
    print(f"idle frame period {mean_idle:.2f} ms = {mean_idle / SLEEP_MS:.3f} x 32 ms")
    print(f"loaded frame period {mean_loaded:.2f} ms = {mean_loaded / SLEEP_MS:.3f} x 32 ms")
    print(f"loaded / idle: {mean_loaded / mean_idle:.3f}")


if __name__ == "__main__":
    main()
