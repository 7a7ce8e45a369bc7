"""Hotkeys and the control server on the real program (python3-websockets): a hold hotkey
pressed while another window has the focus is pushed to a subscribed client as hotkey events,
press and release, beside the expression it shows; the API's own hold and talk do what the
hotkeys do.

usage: test_hotkeys_control.py <figure> <repository root>"""
import asyncio
import json
import os
import subprocess
import time

import harness as h
from controlclient import ask, connect, free_port

BINARY, ROOT, _ = h.args()


async def events(ws, wanted, deadline=30):
    """The events pushed until `wanted` of them have come."""
    got = []
    end = time.monotonic() + deadline
    while len(got) < wanted:
        message = json.loads(await asyncio.wait_for(ws.recv(), max(end - time.monotonic(), 1)))
        if "event" in message:
            got.append((message["event"], message["value"]))
    return got


def test_hotkeys_are_events_and_the_api_holds_and_talks():
    with h.Scratch() as scratch, h.Xvfb(scratch.path) as x:
        port = free_port()
        program = h.Program(BINARY, ROOT, scratch, display=x.display, audio="dummy",
                            args=["--mute", "--control", str(port), "--hotkey",
                                  "ctrl+shift+2 hold surprised"])
        other = None
        try:
            program.find_window()
            h.wait_for_face(program, h.STARTUP_DEADLINE)
            other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "the game"],
                                     env=dict(os.environ, DISPLAY=x.display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            def xkeys(*argv):
                assert h.xdotool(x.display, *argv)[0] == 0, argv

            async def drive():
                ws = await connect("ws://127.0.0.1:%d/" % port, None)
                assert await ask(ws, {"subscribe": ["hotkey", "expression"]}) == {"ok": True}
                binding = {"keys": "ctrl+shift+2", "binding": "ctrl+shift+2 hold surprised"}
                xkeys("keydown", "ctrl+shift+2")
                got = sorted(await events(ws, 2), key=lambda e: e[0])
                assert got == [("expression", "surprised"),
                               ("hotkey", dict(binding, down=True))], got
                xkeys("keyup", "ctrl+shift+2")
                got = sorted(await events(ws, 2), key=lambda e: e[0])
                assert got == [("expression", "base"), ("hotkey", dict(binding, down=False))], got
                assert await ask(ws, {"hold": "blush", "down": True}) == {"ok": True}
                assert (await ask(ws, {"get": "state"}))["expression"] == "blush"
                assert await ask(ws, {"hold": "blush", "down": False}) == {"ok": True}
                assert (await ask(ws, {"get": "state"}))["expression"] == "base"
                reply = await ask(ws, {"hold": "grumpy", "down": True})
                assert reply == {"error": "no expression named 'grumpy'"}, reply
                assert await ask(ws, {"talk": True}) == {"ok": True}
                assert await ask(ws, {"mute": True}) == {"ok": True}
                await ws.close()

            asyncio.run(drive())
            assert program.quit_with_escape() == 0
        finally:
            if other:
                other.kill()
                other.wait()
            program.close()
        h.assert_no_sanitizer_report(program)
        assert program.stderr() == "", program.stderr()


if __name__ == "__main__":
    h.run_tests([test_hotkeys_are_events_and_the_api_holds_and_talks])
