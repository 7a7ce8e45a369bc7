"""A WebSocket client of the control server for the tests (python3-websockets): a free port to
start the program on, a connection that sends the token first, a request with its reply, and the
program's end with its checks."""
import asyncio
import json
import socket

import websockets

import harness as h


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def connect(url, token, **kwargs):
    """A client past the token (none sent when token is None)."""
    ws = await websockets.connect(url, max_size=None, **kwargs)
    if token:
        await ws.send(json.dumps({"token": token}))
        assert json.loads(await ws.recv()) == {"ok": True}
    return ws


async def ask(ws, message):
    """Sends a request and returns its reply; events pushed meanwhile are passed over."""
    await ws.send(json.dumps(message))
    while True:
        reply = json.loads(await asyncio.wait_for(ws.recv(), 30))
        if "event" not in reply:
            return reply


def quit_checked(program):
    """Ends the program with Escape: it must still run, end with status 0 and leave no sanitizer
    report."""
    try:
        assert program.running(), "the figure ended: %s" % program.stderr()
        status = program.quit_with_escape()
    finally:
        program.close()
    assert status == 0, "status %s, stderr %r" % (status, program.stderr())
    h.assert_no_sanitizer_report(program)
