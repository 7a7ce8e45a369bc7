#!/usr/bin/python3
"""The frame period and memory of the figure while four control clients send 1000 messages a
second, beside the same program idle.

One run of the figure in a private Xvfb with --control; its frame lines are timed as they arrive
(stdout line-buffered with stdbuf). Idle and loaded phases take turns (idle, loaded, idle, ...) so
that background load falls on both alike; in a loaded phase four clients each send 250 messages
a second (a background colour, as a stream deck would) and read every reply. The server lets each
client have 200 a second, so the clients are throttled, never the figure. Needs Debian's
python3-websockets; run from the repository root:

    /usr/bin/python3 bench/controlload.py --figure build/figure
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
from harness import Scratch, Xvfb  # noqa: E402
from frameratio import SLEEP_MS, Frames, cputime  # noqa: E402


def cpu(pid):
    """CPU seconds of the whole process and of its main thread (the frames)."""
    return (cputime("/proc/%d/stat" % pid), cputime("/proc/%d/task/%d/stat" % (pid, pid)))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(next(l for l in status if l.startswith("VmRSS:")).split()[1])


async def client(url, seconds, rate):
    """Sends `rate` messages a second for `seconds`, reading every reply; returns (sent, answered)."""
    async with websockets.connect(url) as ws:
        sent = answered = 0
        done = False

        async def reader():
            nonlocal answered
            while answered < sent or not done:
                json.loads(await ws.recv())
                answered += 1

        reading = asyncio.ensure_future(reader())
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            for _ in range(rate // 50):
                await ws.send(json.dumps({"background": "7D7D7D", "id": sent}))
                sent += 1
            await asyncio.sleep(0.02)
        done = True
        await reading
        return sent, answered


async def load(url, seconds, clients, rate):
    return await asyncio.gather(*(client(url, seconds, rate) for _ in range(clients)))


def period(times, start, end):
    """Mean frame period in ms of the frames that arrived between start and end."""
    kept = [t for t in times if start <= t < end]
    if len(kept) < 2:
        sys.exit("no frames counted")
    return 1000 * (kept[-1] - kept[0]) / (len(kept) - 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--figure", default="build/figure")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--clients", type=int, default=4)
    parser.add_argument("--rate", type=int, default=250, help="messages a second per client")
    args = parser.parse_args()

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    url = "ws://127.0.0.1:%d/" % port
    with Scratch(prefix="figure-controlload-") as scratch, Xvfb(scratch.path) as xvfb:
        env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        with Frames([os.path.abspath(args.figure), "--mute", "--control", str(port)],
                    env) as run:
            process, times = run.process, run.times
            time.sleep(3)  # start-up and the first frames
            idle, loaded, memory, usage = [], [], [], []
            for round_ in range(1, args.rounds + 1):
                start, c0 = time.monotonic(), cpu(process.pid)
                time.sleep(args.seconds)
                idle.append(period(times, start, time.monotonic()))
                c1 = cpu(process.pid)
                before = rss_kib(process.pid)
                start = time.monotonic()
                results = asyncio.run(load(url, args.seconds, args.clients, args.rate))
                loaded.append(period(times, start, start + args.seconds))
                c2 = cpu(process.pid)
                after = rss_kib(process.pid)
                # CPU a second: the process and its frame thread, idle and loaded.
                usage.append(((c1[0] - c0[0]) / args.seconds, (c1[1] - c0[1]) / args.seconds,
                              (c2[0] - c1[0]) / (time.monotonic() - start),
                              (c2[1] - c1[1]) / (time.monotonic() - start)))
                memory.append((before, after))
                sent = sum(s for s, _ in results)
                answered = sum(a for _, a in results)
                print(f"round {round_}: idle {idle[-1]:.2f} ms, loaded {loaded[-1]:.2f} ms "
                      f"({loaded[-1] / idle[-1]:.3f} x), {sent} messages sent, {answered} "
                      f"answered in {time.monotonic() - start:.1f} s, RSS {before} -> {after} KiB; "
                      f"CPU idle {usage[-1][0]:.1%} (frames {usage[-1][1]:.1%}), loaded "
                      f"{usage[-1][2]:.1%} (frames {usage[-1][3]:.1%})", flush=True)
    mean_idle, mean_loaded = sum(idle) / len(idle), sum(loaded) / len(loaded)
    print(f"idle frame period {mean_idle:.2f} ms = {mean_idle / SLEEP_MS:.3f} x 32 ms")
    print(f"loaded frame period {mean_loaded:.2f} ms = {mean_loaded / SLEEP_MS:.3f} x 32 ms")
    print(f"loaded / idle: {mean_loaded / mean_idle:.3f}")
    print(f"RSS from the first load to the last: {memory[0][0]} -> {memory[-1][1]} KiB")


if __name__ == "__main__":
    main()
