"""The control server on the real program, with a real WebSocket client (python3-websockets):
keys, the background and expressions change what the window draws while the window has no
focus; the state and pushed events; every refusal, with the figure still running; a load of four
clients and 500 connections that leave nothing behind. Groups: drive, refusals, load."""
import asyncio
import json
import os
import socket
import subprocess
import time

import websockets

import harness as h
from controlclient import ask, connect, free_port, quit_checked

BINARY, ROOT, GROUPS = h.args()
TOKEN = "s3cret-token"
GREEN = (0, 255, 0)


class Figure:
    """The program under Xvfb with a control server on a free port."""

    def __init__(self, scratch, display, extra=(), token=TOKEN):
        self.port = free_port()
        args = ["--mute", "--control", str(self.port)] + list(extra)
        if token:
            args += ["--control-token", token]
        self.program = h.Program(BINARY, scratch.path, scratch, display=display, args=args)
        self.program.find_window()
        h.wait_for_face(self.program, h.STARTUP_DEADLINE)
        self.url = "ws://127.0.0.1:%d/" % self.port

    async def client(self, token=TOKEN, **kwargs):
        return await connect(self.url, token, **kwargs)

    def quit(self):
        quit_checked(self.program)


def run(coroutine):
    return asyncio.run(coroutine)


def brow_gaps(program):
    face, _ = h.wait_for_face(program, 10)
    return face.gaps


def test_drive_without_focus():
    """Keys, the background and an expression from a client, while another window has the
    keyboard: the figure's window never gets the focus in this test."""
    with h.Scratch() as scratch:
        f = Figure(scratch.with_resources(ROOT), X.display)
        try:
            # Another window takes the focus, as the game would on a stream.
            other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "the game"],
                                     env=dict(os.environ, DISPLAY=X.display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            async def drive():
                ws = await f.client()
                gaps = brow_gaps(f.program)
                assert await ask(ws, {"key": "n", "id": "brow"}) == {"id": "brow", "ok": True}
                after = h.wait_for_face(f.program, 10, lambda face, _: face.gaps != gaps,
                                        "eyebrow 1 raised by the client's N")[0].gaps
                assert after[0] > gaps[0] and after[1] == gaps[1], (gaps, after)
                assert await ask(ws, {"background": "00FF00", "id": 7}) == {"id": 7, "ok": True}
                h.wait_for_face(f.program, 10, lambda face, image: image.px(1275, 5) == GREEN,
                                "the green background")
                state = await ask(ws, {"get": "state"})
                names = [n for n in state["expressions"] if n != "base"]
                if not names:
                    print("no expressions in resources/: the expression change is not checked")
                    return
                before = f.program.screenshot()
                reply = await ask(ws, {"expression": names[0]})
                assert reply == {"ok": True}, reply
                h.wait_until(lambda: f.program.screenshot(keep=False).data != before.data, 10,
                             "the expression drawn")
                state = await ask(ws, {"get": "state"})
                assert state["expression"] == names[0], state
                await ws.close()

            try:
                run(drive())
            finally:
                other.kill()
                other.wait()
        finally:
            f.quit()


def test_state_and_events():
    with h.Scratch() as scratch:
        voice = scratch.join("short.wav")
        with open(voice, "wb") as out:  # half a second of a loud square wave, then silence
            out.write(h.wav(1, 1, 16, (b"\x00\x60" * 20 + b"\x00\xa0" * 20) * 276 +
                            b"\x00\x00" * 22050))
        f = Figure(scratch.with_resources(ROOT), X.display, ["--voice", voice])
        try:
            async def follow():
                ws = await f.client()
                state = await ask(ws, {"get": "state", "id": 1})
                assert set(state) == {"id", "expression", "expressions", "talking", "mouth",
                                      "frame", "figure", "parts", "version"}, state
                assert state["figure"] is None and state["parts"] == 8, state  # built in
                assert isinstance(state["talking"], bool) and 0 <= state["mouth"] <= 1, state
                later = await ask(ws, {"get": "state"})
                assert later["frame"] > state["frame"], (state, later)
                assert await ask(ws, {"subscribe": ["talking", "mouth", "expression"]}) == \
                    {"ok": True}
                # The clip it started with speaks for half a second: wait until it is quiet.
                while (await ask(ws, {"get": "state"}))["talking"]:
                    await asyncio.sleep(0.2)
                await ws.send(json.dumps({"voice": voice, "id": "v"}))
                events = []
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline:
                    talking = [v for e, v in events if e == "talking"]
                    if True in talking and talking[-1] is False:
                        break
                    message = json.loads(await asyncio.wait_for(ws.recv(), 30))
                    if "event" in message:
                        events.append((message["event"], message["value"]))
                    elif message.get("id") == "v":
                        assert message == {"id": "v", "ok": True}, message
                talking = [v for e, v in events if e == "talking"]
                assert talking[-2:] == [True, False], events
                mouths = [v for e, v in events if e == "mouth"]
                assert any(v > 0.5 for v in mouths) and mouths[-1] == 0, mouths
                # The voice by the same checks as --voice: a file that is no clip is refused.
                reply = await ask(ws, {"voice": scratch.join("nothing.wav")})
                assert reply["error"].startswith("cannot load the voice clip"), reply
                await ws.close()

            run(follow())
        finally:
            f.quit()


def test_refusals():
    with h.Scratch() as scratch:
        page = "http://localhost:8000"
        f = Figure(scratch.with_resources(ROOT), X.display, ["--control-origin", page + "/"])
        try:
            async def refuse():
                # Pages: a foreign one is refused at the handshake, a listed one accepted.
                try:
                    await websockets.connect(f.url, origin="http://evil.example")
                    raise AssertionError("a foreign origin was accepted")
                except websockets.InvalidStatusCode as e:
                    assert e.status_code == 403, e
                ws = await f.client(origin=page)
                await ws.close()
                # No token, or a wrong one: closed with 1008, and what came with it not done.
                for first in ({"background": "00FF00"}, {"token": "guess"}):
                    ws = await f.client(token=None)
                    await ws.send(json.dumps(first))
                    await ws.send(json.dumps({"background": "00FF00"}))
                    try:
                        await asyncio.wait_for(ws.recv(), 30)
                        raise AssertionError("%s was answered" % first)
                    except websockets.ConnectionClosed as e:
                        assert e.rcvd.code == 1008, e
                ws = await f.client()
                # Bad messages get an error and the connection stays open.
                for bad in ('{"key": "space"', '[1, 2]', '{"jump": 1}', '{"key": "q"}',
                            '{"key": "n", "bounce": 3}', '{"background": "green"}',
                            '{"subscribe": ["weather"]}', '{"get": "everything"}',
                            '{"bounce": -4}', '{"id": "%s", "key": "n"}' % ("x" * 300)):
                    await ws.send(bad)
                    reply = json.loads(await asyncio.wait_for(ws.recv(), 30))
                    assert set(reply) == {"error"} and reply["error"], (bad, reply)
                reply = await ask(ws, {"jump": 1, "id": 5})
                assert reply["id"] == 5 and "unknown action" in reply["error"], reply
                # 16 clients at once; the 17th is refused.
                others = [await f.client() for _ in range(15)]
                try:
                    await websockets.connect(f.url)
                    raise AssertionError("a 17th client was accepted")
                except websockets.InvalidStatusCode as e:
                    assert e.status_code == 503, e
                for other in others:
                    await other.close()
                # A message over 64 KiB closes its connection with 1009.
                await ws.send(json.dumps({"say": "a" * 70000}))
                try:
                    await asyncio.wait_for(ws.recv(), 30)
                    raise AssertionError("an oversized message was answered")
                except websockets.ConnectionClosed as e:
                    assert e.rcvd.code == 1009, e
                ws = await f.client()
                state = await ask(ws, {"get": "state"})
                assert state["talking"] in (True, False), state
                await ws.close()

            run(refuse())
            # Nothing a refused client sent was applied: the background is still grey.
            face, image = h.wait_for_face(f.program, 10)
            assert image.px(5, 5) == h.GREY, image.px(5, 5)
        finally:
            f.quit()


def test_ports():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    for port in ("0", "65536", "http"):
        done = subprocess.run([BINARY, "--control", port], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        assert done.returncode == 2 and b"--control takes a port" in done.stderr, done
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        done = subprocess.run([BINARY, "--mute", "--control", str(port)], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)
    assert done.returncode == 1, done
    assert (b"figure: cannot listen on port %d of 127.0.0.1" % port) in done.stderr, done


def resources_of(pid):
    """Threads, open files and sockets, and resident memory (KiB) of a process."""
    with open("/proc/%d/status" % pid) as status:
        rss = int(next(l for l in status if l.startswith("VmRSS:")).split()[1])
    return (len(os.listdir("/proc/%d/task" % pid)), len(os.listdir("/proc/%d/fd" % pid)), rss)


def test_load_and_cycles():
    with h.Scratch() as scratch:
        f = Figure(scratch.with_resources(ROOT), X.display)
        pid = f.program.proc.pid
        try:
            async def client(seconds, rate):
                """Sends `rate` messages a second for `seconds` while reading every reply."""
                ws = await f.client()
                sent = answered = 0

                async def reader():
                    nonlocal answered
                    while answered < sent or not done:
                        message = json.loads(await asyncio.wait_for(ws.recv(), 60))
                        assert "id" in message and ("ok" in message or "error" in message), message
                        answered += 1

                done = False
                reading = asyncio.ensure_future(reader())
                start = time.monotonic()
                while time.monotonic() - start < seconds:
                    for _ in range(rate // 50):
                        await ws.send(json.dumps({"background": "7D7D7D", "id": sent}))
                        sent += 1
                    await asyncio.sleep(0.02)
                done = True
                await asyncio.wait_for(reading, 120)
                await ws.close()
                return sent, answered

            async def load(seconds):
                results = await asyncio.gather(*(client(seconds, 250) for _ in range(4)))
                async with websockets.connect(f.url) as ws:
                    await ws.send(json.dumps({"token": TOKEN}))
                    await ws.recv()
                    state = await ask(ws, {"get": "state"})
                return results, state["frame"]

            async def cycles(n):
                for i in range(n):
                    ws = await websockets.connect(f.url)
                    if i % 2:
                        await ws.send(json.dumps({"token": TOKEN}))
                        await ws.recv()
                    await ws.close()

            _, frame0 = run(load(2))  # the heap grows to its working size
            before = resources_of(pid)
            results, frame1 = run(load(6))
            for sent, answered in results:
                assert answered == sent, results
            assert frame1 - frame0 > 20, (frame0, frame1)  # the figure kept drawing
            loaded = resources_of(pid)
            run(cycles(500))
            try:
                # Nothing left behind: no more threads or descriptors than before the load (a
                # connection of the warm-up may still have been closing then).
                after = h.wait_until(lambda: (lambda r: r if r[0] <= before[0] and
                                              r[1] <= before[1] else None)(
                    resources_of(pid)), 20, "the connections' threads and sockets to go")
            except AssertionError:
                print("threads, fds, RSS KiB: before %s, after the load %s, now %s; fds now: %s"
                      % (before, loaded, resources_of(pid), sorted(
                          os.readlink("/proc/%d/fd/%s" % (pid, fd))
                          for fd in os.listdir("/proc/%d/fd" % pid))))
                raise
            print("threads, fds, RSS KiB: before %s, after the load %s, after 500 cycles %s"
                  % (before, loaded, after))
            if "ASAN_OPTIONS" in os.environ:
                print("the address sanitizer keeps freed memory aside: RSS is not compared")
            else:
                assert loaded[2] - before[2] < 4096 and after[2] - before[2] < 4096, \
                    (before, loaded, after)
        finally:
            f.quit()


GROUP_TESTS = {
    "drive": [test_drive_without_focus, test_state_and_events],
    "refusals": [test_ports, test_refusals],
    "load": [test_load_and_cycles],
}

with h.Scratch() as top, h.Xvfb(top.path) as X:
    h.run_tests([t for g in (GROUPS or list(GROUP_TESTS)) for t in GROUP_TESTS[g]])
