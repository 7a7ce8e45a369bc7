"""Hostile clients of the control server on the real program (python3-websockets): deep nesting,
huge and raw values, the heaviest say and voice, silent sockets, a client that never sends its
token, a full descriptor table and names that are not UTF-8. Each row says what the client sends
and what it must see; after every row the figure still draws and answers."""
import asyncio
import json
import os
import resource
import shutil
import socket
import time

import websockets

import harness as h
from controlclient import ask, connect, free_port, quit_checked

BINARY, ROOT, GROUPS = h.args()
TOKEN = "s3cret-token"
# A Windows thread's default stack: a message must never need more to be read and answered.
SMALLSTACK = 2 * 1024 * 1024


class Figure:
    """The program under Xvfb with a control server on a free port and a 2 MiB stack for every
    thread (glibc sizes a new thread's stack by the limit the program started with)."""

    def __init__(self, scratch, display, extra=()):
        self.port = free_port()
        args = ["--mute", "--control", str(self.port), "--control-token", TOKEN] + list(extra)
        old = resource.getrlimit(resource.RLIMIT_STACK)
        resource.setrlimit(resource.RLIMIT_STACK, (SMALLSTACK, old[1]))
        try:
            self.program = h.Program(BINARY, scratch.path, scratch, display=display, args=args)
        finally:
            resource.setrlimit(resource.RLIMIT_STACK, old)
        self.program.find_window()
        h.wait_for_face(self.program, h.STARTUP_DEADLINE)
        self.url = "ws://127.0.0.1:%d/" % self.port

    def alive(self):
        """The figure runs, draws and answers a new client."""
        assert self.program.running(), "the figure ended: %s" % self.program.stderr()

        async def state():
            ws = await connect(self.url, TOKEN)
            reply = await ask(ws, {"get": "state"})
            await ws.close()
            return reply
        frame = asyncio.run(state())["frame"]
        h.wait_until(lambda: asyncio.run(state())["frame"] > frame, 10, "a frame drawn")

    def quit(self):
        quit_checked(self.program)


def nested(depth):
    return '{"subscribe": ' + "[" * depth + "]" * depth + "}"


async def closed_with(ws, code):
    """Waits for the server to close `ws`; the close code it sent."""
    try:
        while True:
            await asyncio.wait_for(ws.recv(), 30)
    except websockets.ConnectionClosed as e:
        assert e.rcvd is not None, "closed without a close frame (a bare TCP close)"
        assert e.rcvd.code == code, e
        return e.rcvd.reason


def readable(text):
    return not any(ord(c) < 0x20 or ord(c) == 0x7F for c in text)


def long_clip(scratch):
    """Eleven minutes of 8 kHz 8-bit silence: a clip longer than a voice may be."""
    path = scratch.join("eleven-minutes.wav")
    with open(path, "wb") as out:
        out.write(h.wav(1, 1, 8, b"\x80" * (8000 * 660), rate=8000))
    return path


def test_messages():
    """A table of messages: (what, the message, whether the token was sent first, what the
    client must see: a close code, or a text its error reply holds)."""
    with h.Scratch() as scratch:
        f = Figure(scratch.with_resources(ROOT), X.display)
        clip = long_clip(scratch)
        cases = [
            ("nesting 32,000 deep before the token", nested(32000), False, 1008),
            ("nesting 32,000 deep", nested(32000), True, "nests at most"),
            ("nesting in an id", '{"id": ' + "[" * 5000 + "]" * 5000 + ', "key": "n"}', True,
             "nests at most"),
            ("a 60 KB expression name", json.dumps({"expression": "x" * 60000}), True,
             "no expression named"),
            ("escape bytes in an expression", json.dumps({"expression": "x\x1b[31mred"}), True,
             "no expression named"),
            ("a 60 KB action name", json.dumps({"y" * 60000: 1}), True, "unknown action"),
            ("an escape in an event's name", json.dumps({"subscribe": ["\x1b[2J" * 1000]}), True,
             "unknown event"),
            ("a say of 60 KB", json.dumps({"say": "a" * 60000}), True, "at most 1000 characters"),
            ("a voice of eleven minutes", json.dumps({"voice": clip}), True,
             "more than 10 minutes"),
            ("a 60 KB voice path", json.dumps({"voice": "/nowhere/" + "p" * 60000}), True,
             "cannot load the voice clip"),
        ]
        try:
            async def send(message, token, expected):
                ws = await connect(f.url, TOKEN if token else None)
                await ws.send(message)
                if isinstance(expected, int):
                    return await closed_with(ws, expected)
                reply = json.loads(await asyncio.wait_for(ws.recv(), 60))
                await ws.close()
                return reply

            for what, message, token, expected in cases:
                seen = asyncio.run(send(message, token, expected))
                if not isinstance(expected, int):
                    error = seen.get("error", "")
                    assert expected in error, (what, seen)
                    # Never more than 60 characters of what the client sent, and no raw bytes.
                    assert len(error) < 250 and readable(error), (what, error)
                f.alive()
        finally:
            f.quit()


def test_heavy_work_leaves_the_frame():
    """The longest say and a long voice are made off the frame: a question sent after them is
    answered first, and each is answered once its voice is in place, in the order sent."""
    with h.Scratch() as scratch:
        clip = scratch.join("minute.wav")
        with open(clip, "wb") as out:
            out.write(h.wav(1, 1, 16, b"\x00\x10\x00\xf0" * (22050 * 30)))
        f = Figure(scratch.with_resources(ROOT), X.display, ["--mouth", "shapes"])
        try:
            async def drive():
                ws = await connect(f.url, TOKEN)
                text = ("The quick brown fox jumps over the lazy dog, " * 23)[:1000]
                await ws.send(json.dumps({"say": text, "id": "say"}))
                await ws.send(json.dumps({"voice": clip, "id": "voice"}))
                await ws.send(json.dumps({"get": "state", "id": "state"}))
                order = []
                while len(order) < 3:
                    reply = json.loads(await asyncio.wait_for(ws.recv(), 120))
                    if "id" in reply:
                        order.append(reply["id"])
                        if reply["id"] == "say" and "espeak-ng" in reply.get("error", ""):
                            print("no speech in this build: the say is not checked")
                        elif reply["id"] != "state":
                            assert reply.get("ok") is True, reply
                await ws.close()
                return order

            order = asyncio.run(drive())
            assert order == ["state", "say", "voice"], order
            f.alive()
        finally:
            f.quit()


def test_sockets():
    """Silent sockets give their place up; a client without its token hears why (1008); a full
    descriptor table neither spins the server nor stops it."""
    with h.Scratch() as scratch:
        f = Figure(scratch.with_resources(ROOT), X.display)
        pid = f.program.proc.pid
        try:
            # 40 sockets that never speak: a real client still gets in within seconds.
            silent = [socket.create_connection(("127.0.0.1", f.port)) for _ in range(40)]
            start = time.monotonic()

            async def client():
                try:
                    ws = await asyncio.wait_for(connect(f.url, TOKEN), 2)
                except (OSError, asyncio.TimeoutError, websockets.WebSocketException):
                    return False
                await ws.close()
                return True
            h.wait_until(lambda: asyncio.run(client()), 8,
                         "a client among silent sockets", interval=0.5)
            print("a client got in %.1f s after 40 silent sockets" % (time.monotonic() - start))
            for s in silent:
                s.close()

            async def no_token():
                ws = await connect(f.url, None)
                return await closed_with(ws, 1008)
            reason = asyncio.run(no_token())
            assert "token" in reason, reason

            # Out of descriptors: connections wait in the backlog while accept fails.
            used = len(os.listdir("/proc/%d/fd" % pid))
            old = resource.prlimit(pid, resource.RLIMIT_NOFILE)
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (used + 2, old[1]))
            waiting = [socket.create_connection(("127.0.0.1", f.port)) for _ in range(8)]
            time.sleep(0.5)
            with open("/proc/%d/stat" % pid) as stat:
                before = sum(int(v) for v in stat.read().rsplit(")", 1)[1].split()[11:13])
            time.sleep(2)
            with open("/proc/%d/stat" % pid) as stat:
                after = sum(int(v) for v in stat.read().rsplit(")", 1)[1].split()[11:13])
            ticks = os.sysconf("SC_CLK_TCK")
            # A spinning accept loop burns a whole core: 2 s of CPU in 2 s.
            assert (after - before) / ticks < 0.8, "%.2f s of CPU in 2 s" % (
                (after - before) / ticks)
            for s in waiting:
                s.close()
            resource.prlimit(pid, resource.RLIMIT_NOFILE, old)
            f.alive()
        finally:
            f.quit()


def test_names_that_are_not_utf8():
    """An expression folder named with bytes that are not UTF-8, pushed to a subscribed client
    and listed in the state: replaced by U+FFFD, never the end of the program."""
    with h.Scratch() as scratch:
        scratch.with_resources(ROOT)
        folder = os.path.join(os.fsencode(scratch.join("resources", "expressions")), b"\xff\xfe-x")
        shutil.copytree(os.fsencode(scratch.join("resources", "expressions", "blush")), folder)
        f = Figure(scratch, X.display)
        try:
            async def watch():
                ws = await connect(f.url, TOKEN)
                state = await ask(ws, {"get": "state"})
                assert "\ufffd\ufffd-x" in state["expressions"], state
                assert await ask(ws, {"subscribe": ["expression"]}) == {"ok": True}
                index = state["expressions"].index("\ufffd\ufffd-x")
                assert await ask(ws, {"key": str(index)}) == {"ok": True}
                while True:
                    event = json.loads(await asyncio.wait_for(ws.recv(), 30))
                    if event.get("event") == "expression":
                        assert event["value"] == "\ufffd\ufffd-x", event
                        break
                await ws.close()

            asyncio.run(watch())
            f.alive()
        finally:
            f.quit()


GROUP_TESTS = {
    "messages": [test_messages, test_heavy_work_leaves_the_frame],
    "sockets": [test_sockets, test_names_that_are_not_utf8],
}

with h.Scratch() as top, h.Xvfb(top.path) as X:
    h.run_tests([t for g in (GROUPS or list(GROUP_TESTS)) for t in GROUP_TESTS[g]])
