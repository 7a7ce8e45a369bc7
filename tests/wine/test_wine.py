"""The Windows zip under wine, in a private X server: the program unpacked from the zip and
started from another working folder opens its window, draws the figure, plays the clip, takes a
dropped clip, answers --help, says why when its resources are missing and quits on Escape; its
settings window chooses and tunes a microphone and keeps it with a background in %APPDATA%, and
its control server obeys a client with the token and refuses the rest; a hotkey comes through
RegisterHotKey; the record build
reproduces the pinned records of tests/golden/; and the maths probe prints what it prints on
Linux.

usage: test_wine.py <Windows build folder> <the maths probe built for Linux> <repository root>
                    [test names...]
tools/winetest.sh runs it with WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES set.
"""
import asyncio
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import wave
import zipfile

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "golden"))
import harness as h  # noqa: E402
import record  # noqa: E402
from controlclient import ask, connect, free_port  # noqa: E402

BUILD, LINUXPROBE, ROOT = (os.path.abspath(a) for a in sys.argv[1:4])
ZIP = (glob.glob(os.path.join(BUILD, "figure-*-windows-x64.zip")) + [None])[0]
RECORDEXE = os.path.join(BUILD, "recordfigure.exe")
NAME = os.path.basename(ZIP)[:-len(".zip")]
# SDL's Windows video driver, not the x11 one the harness asks for on Linux.
WINDOWS = {"SDL_VIDEODRIVER": "windows"}
GREEN = (0, 255, 0)
TOKEN = "s3cret-token"
TONE = 12000  # the microphone's tone: the mouth opens wide, and each frame prints TONE // 128
# Wide enough for the settings window beside the figure's: a bare X server stacks nothing, and a
# screenshot of the figure's window would show a panel lying over it.
SCREEN = "2400x800x24"


def windows_path(path):
    """The same file as a Windows program under wine names it: the drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def unix_text(out):
    """Windows' C runtime ends every line in CRLF; the harness's checks read LF."""
    lone = out.replace(b"\r\n", b"").count(b"\n")
    assert lone == 0, "%d lines end in a bare LF: %r" % (lone, out[:200])
    return out.replace(b"\r\n", b"\n")


def unpack(scratch):
    """The zip unpacked into a folder whose name is not ASCII (paths are UTF-8 in the program, in
    no code page), and an empty working folder beside it; returns the path of figure.exe and the
    working folder."""
    with zipfile.ZipFile(ZIP) as z:
        z.extractall(scratch.join("Grüße"))
    exe = scratch.join("Grüße", NAME, "figure.exe")
    os.makedirs(scratch.join("elsewhere"))
    return exe, scratch.join("elsewhere")


def start(exe, cwd, scratch, args=(), audio="disk", env=None):
    return h.Program("wine", cwd, scratch, display=X.display, audio=audio,
                     env=dict(WINDOWS, **(env or {})), args=[exe] + list(args))


def played(program, clip):
    """Waits until the disk audio driver's file holds a stretch of the clip's samples."""
    with wave.open(clip, "rb") as w:
        data = w.readframes(w.getnframes())
    # The first sound of the clip: it plays in real time, and the test need not wait long.
    start = next(i for i, byte in enumerate(data) if byte) // 2 * 2
    chunk = data[start:start + 4096]

    def look():
        if not os.path.exists(program.audiofile):
            return False
        with open(program.audiofile, "rb") as f:
            return chunk in f.read()

    h.wait_until(look, 30, "the clip's samples in the disk driver's file", interval=0.3)


def test_zip_holds_the_program_its_assets_and_licences():
    with zipfile.ZipFile(ZIP) as z:
        names = set(z.namelist())
    for name in ("figure.exe", "README.txt", "LICENSE", "resources/body.bmp",
                 "resources/head.bmp", "resources/arm.bmp", "resources/audio.wav",
                 "resources/expressions/blush/head.bmp", "resources/expressions/surprised/head.bmp",
                 "licenses/SDL2.txt", "licenses/mingw-w64.txt", "licenses/musl.txt",
                 "licenses/kissfft.txt", "licenses/imgui.txt", "licenses/nlohmann-json.txt",
                 "examples/fox/figure.json", "examples/blob/eye.png"):
        assert NAME + "/" + name in names, "%s/%s is not in the zip: %s" % (NAME, name,
                                                                           sorted(names))


def test_window_figure_clip_and_escape():
    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        program = start(exe, elsewhere, scratch)
        try:
            program.find_window()
            assert program.geometry() == (h.WIDTH, h.HEIGHT), program.geometry()
            # Wine's first Direct3D frames over Mesa can take long on a loaded machine.
            _, image = h.wait_for_face(program, 2 * h.STARTUP_DEADLINE)
            for x, y in ((5, 5), (h.WIDTH - 5, 5), (h.WIDTH // 2, 40)):
                assert image.px(x, y) == h.GREY, "pixel (%d, %d) is %s" % (x, y, image.px(x, y))
            assert len(image.colours()) > 3, "the figure's sprites are not drawn"
            played(program, os.path.join(ROOT, "resources", "audio.wav"))
            status = program.quit_with_escape()
        except Exception:
            if not program.running(): # a failed start opens its window, then ends
                raise AssertionError("the program ended with status %s: %s" % (
                    program.proc.returncode, program.stderr()[-400:]))
            raise
        finally:
            program.close()
        out = program.stdout()
        assert status == 0, "exit status %s, stderr %r" % (status, program.stderr()[-400:])
        _, numbers = h.frame_numbers(unix_text(out))
        assert len(numbers) >= 5, "only %d frames" % len(numbers)


def test_example_figures():
    """The zip's example figures, from their figure files, drawn in the window."""
    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        examples = os.path.join(os.path.dirname(exe), "examples")
        for name, colour in (("fox", lambda c: c[0] > 200 and 100 < c[1] < 140 and c[2] < 70),
                             ("blob", lambda c: c[1] > 180 and c[0] < 140 and c[2] < 140)):
            path = windows_path(os.path.join(examples, name, "figure.json"))
            program = start(exe, elsewhere, scratch, args=["--figure", path])
            try:
                program.find_window()

                def drawn():
                    image = program.screenshot(keep=False)
                    return sum(1 for c in image.colours() if colour(c)) > 15000

                h.wait_until(drawn, 2 * h.STARTUP_DEADLINE, "the %s drawn" % name, interval=1)
                status = program.quit_with_escape()
            finally:
                program.close()
            assert status == 0, "%s: exit status %s, stderr %r" % (name, status,
                                                                   program.stderr()[-400:])


def test_dropped_clip_is_spoken():
    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        clip = scratch.join("dropped clip ü.wav")
        record.voice_clip(clip)
        program = start(exe, elsewhere, scratch, args=[windows_path(clip)])
        try:
            program.find_window()
            played(program, clip)
            status = program.quit_with_escape()
        finally:
            program.close()
        assert status == 0, "exit status %s, stderr %r" % (status, program.stderr()[-400:])


def test_answers_without_a_window():
    """--help, --version and --list-devices answer on standard output and end with status 0;
    the devices are Windows' through SDL (here its disk driver's)."""
    cases = [
        (["--help"], lambda out: out.startswith("Usage: figure [--resources DIR]")
         and "--voice FILE" in out and "Escape" in out),
        (["--version"], lambda out: out == "figure %s\n" % NAME.split("-")[1]),
        (["--list-devices"], lambda out: out.startswith("output: ") and "\ncapture: " in out
         and all(line.split(": ")[0] in ("output", "capture") for line in out.splitlines())),
    ]
    for args, good in cases:
        with h.Scratch("figure-wine-") as scratch:
            exe, elsewhere = unpack(scratch)
            program = start(exe, elsewhere, scratch, args=args, audio="disk")
            try:
                status = program.wait(h.STARTUP_DEADLINE)
            finally:
                program.close()
            out = unix_text(program.stdout()).decode()
            assert status == 0, "%s: status %s" % (args, status)
            assert good(out), "%s: %r" % (args, out[:300])


def failed_start(exe, cwd, scratch, args=()):
    """Runs a start that ends by itself; returns its status, output and errors in LF lines. Its
    window may open before it ends: no screenshot of it is taken."""
    program = start(exe, cwd, scratch, args=args, audio="dummy")
    try:
        status = program.wait(h.STARTUP_DEADLINE)
    finally:
        program.close()
    return status, unix_text(program.stdout()), unix_text(program.stderr().encode()).decode()


def test_missing_resources_are_named():
    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        shutil.rmtree(os.path.join(os.path.dirname(exe), "resources"))
        status, out, err = failed_start(exe, elsewhere, scratch)
        assert status == 1, "status %s, stderr %r" % (status, err)
        assert out == b"Hello world!\n", out
        lines = err.splitlines()
        assert len(lines) == 1, err
        assert lines[0].startswith("figure: cannot open the image resources/body.bmp: "), err
        assert lines[0].endswith("Run the program from the folder that holds resources/, or "
                                 "pass --resources DIR"), err


def test_maths_as_on_linux():
    """The kicks, the sway and the turns computed from the C library's maths, bit for bit."""
    with h.Scratch("figure-wine-probe-") as scratch:
        with open(scratch.join("linux"), "wb") as out:
            subprocess.run([LINUXPROBE], stdout=out, check=True, timeout=120)
        with open(scratch.join("windows"), "wb") as out:
            subprocess.run(["wine", os.path.join(BUILD, "mathprobe.exe")], cwd=scratch.path,
                           stdin=subprocess.DEVNULL, stdout=out, check=True, timeout=300)
        with open(scratch.join("linux"), "rb") as f:
            linux = f.read().splitlines()
        with open(scratch.join("windows"), "rb") as f:
            windows = unix_text(f.read()).splitlines()
    assert len(linux) == len(windows), "%d lines on Linux, %d on Windows" % (len(linux),
                                                                          len(windows))
    differ = [(a, b) for a, b in zip(linux, windows) if a != b]
    assert not differ, "%d of %d values differ; the first: Linux %s, Windows %s" % (
        len(differ), len(linux), differ[0][0].decode(), differ[0][1].decode())


def test_failed_start_without_console_shows_a_box():
    """Started as by a double-click or a drop on the icon (wine's start: no console, nothing
    redirected), a failed start shows its reason in a message box, and ends when it is closed."""
    cases = [("missing resources", True, [], 1), ("a dropped file that is no clip", False,
                                                 ["notes.txt"], 2)]
    for what, noresources, dropped, expected in cases:
        with h.Scratch("figure-wine-") as scratch:
            exe, elsewhere = unpack(scratch)
            if noresources:
                shutil.rmtree(os.path.join(os.path.dirname(exe), "resources"))
            for name in dropped:
                open(scratch.join(name), "w").close()
            args = [windows_path(scratch.join(name)) for name in dropped]
            program = h.Program("wine", elsewhere, scratch, display=X.display, audio="dummy",
                                env=WINDOWS, args=["start", "/wait", "/unix", exe] + args)
            try:
                def box():
                    assert program.running(), "%s: the program ended without a box" % what
                    _, out = h.xdotool(X.display, "search", "--onlyvisible", "--name",
                                       "^figure$")
                    return out.split()[0] if out.split() else None

                program.window = h.wait_until(box, h.STARTUP_DEADLINE, "%s: the box" % what)
                assert program.running(), "%s: the box did not wait for a click" % what
                program.key("Return")
                status = program.wait()
            finally:
                program.close()
            assert status == expected, "%s: status %s, not %d" % (what, status, expected)


def settings_file():
    """Where the program keeps its settings in the wine prefix: %APPDATA%\\figure\\figure.conf, as
    wine's own command line and path translation name it."""
    def ask_wine(*argv):
        done = subprocess.run(["wine"] + list(argv), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
                              timeout=120)
        return done.stdout.decode().strip()  # CRLF from cmd, LF from winepath

    appdata = ask_wine("cmd", "/c", "echo %APPDATA%")
    assert appdata and "%" not in appdata, appdata
    return ask_wine("winepath", "-u", appdata + "\\figure\\figure.conf")


def panel_shot(scratch, window):
    """A screenshot of the settings window, kept in the scratch folder for a failure's reader."""
    done = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                          env=dict(os.environ, DISPLAY=X.display), stdout=subprocess.PIPE,
                          check=True, timeout=30)
    with open(scratch.join("panel.ppm"), "wb") as f:
        f.write(done.stdout)
    return h.parse_ppm(done.stdout)


def save_button(shot):
    """Where "Save as my settings" lies in a screenshot of the settings window, or None before
    the window is drawn: the first button below the presets. The figure's folder above it is a
    long path here that wraps, so its row is found down a column through the buttons' left
    ends, by the colour of the presets' row."""
    x = 12
    column = [shot.px(x, y) for y in range(shot.height)]
    runs, top = [], 0  # (top, bottom, colour) of each stretch of one colour
    for y in range(1, shot.height + 1):
        if y == shot.height or column[y] != column[top]:
            runs.append((top, y, column[top]))
            top = y
    presets = next(r for r in runs if r[0] <= h.GREEN_PRESET[1] < r[1])
    buttons = [r for r in runs if r[2] == presets[2] and 12 <= r[1] - r[0] <= 30]
    below = [r for r in buttons if r[0] > presets[0]]
    if presets not in buttons or not below:
        return None
    return h.SAVE_BUTTON[0], (below[0][0] + below[0][1]) // 2


def test_settings_window_kept_in_appdata():
    """A user without a terminal: F1 opens the settings window beside the figure's; a click on
    a capture device listens to it (SDL's disk driver plays a tone into it), the threshold
    slider at its end shuts the mouth, the Green preset turns the background green, and "Save as
    my settings" keeps it all in %APPDATA%, over a file written with Windows' line ends whose
    lines stay; the next start without options reads it. Escape in the settings window and F1
    in the figure's hide it."""
    conf = SETTINGS
    folder = os.path.dirname(conf)
    os.makedirs(folder)
    try:
        with open(conf, "wb") as f:
            f.write(b"# my settings\r\nsensitivity = 1\r\n")
        with h.Scratch("figure-wine-") as scratch:
            exe, elsewhere = unpack(scratch)
            tone = {"SDL_DISKAUDIOFILEIN": scratch.join("tone.raw")}
            h.write_tone(tone["SDL_DISKAUDIOFILEIN"], 60, TONE)
            program = start(exe, elsewhere, scratch, env=tone)
            try:
                program.find_window()
                h.wait_for_face(program, 2 * h.STARTUP_DEADLINE)
                size = program.geometry()
                assert h.panel(X.display) is None, "the settings window is open at the start"
                program.key("F1")
                wid = h.wait_until(lambda: h.panel(X.display), h.STARTUP_DEADLINE,
                                   "the settings window")
                _, out = h.xdotool(X.display, "search", "--onlyvisible", "--name",
                                   "^%s$" % h.TITLE)
                assert out.split() == [program.window], "the figure's window: %s" % out
                assert program.geometry() == size, program.geometry()
                save = h.wait_until(lambda: save_button(panel_shot(scratch, wid)), 10,
                                    "the settings window's buttons (see panel.ppm)")
                h.click(X.display, wid, h.FIRST_DEVICE)
                h.wait_for_face(program, 10, lambda face, _: face.mouths,
                                "the mouth open with the microphone's tone")
                h.click(X.display, wid, h.THRESHOLD_RIGHT_END)
                h.wait_for_face(program, 10, lambda face, _: not face.mouths,
                                "the mouth shut by the threshold")
                h.click(X.display, wid, h.GREEN_PRESET)
                h.wait_for_face(program, 10, lambda face, image: image.px(2, 2) == GREEN,
                                "the green background")
                h.click(X.display, wid, save)
                h.wait_until(lambda: "background" in open(conf).read(), 10, "the saved file")
                h.press(X.display, wid, "Escape")
                h.wait_until(lambda: h.panel(X.display) is None, 10, "the panel to hide")
                assert program.running(), "Escape in the settings window ended the program"
                program.key("F1")
                h.wait_until(lambda: h.panel(X.display), 10, "the settings window again")
                program.key("F1")
                h.wait_until(lambda: h.panel(X.display) is None, 10, "the panel to hide on F1")
                status = program.quit_with_escape()
            finally:
                program.close()
            assert status == 0, "status %s, stderr %r" % (status, program.stderr()[-400:])
            with open(conf, "rb") as f:
                saved = f.read()
            assert saved == (b"# my settings\r\nsensitivity = 1\r\n"
                             b"mic-device = System audio capture device\r\n"
                             b"threshold = 32767\r\nbackground = 00FF00\r\n"), saved
            assert os.listdir(folder) == ["figure.conf"], os.listdir(folder)
            program = start(exe, elsewhere, scratch, env=tone)
            try:
                program.find_window()
                h.wait_for_face(program, 2 * h.STARTUP_DEADLINE,
                                lambda face, image: image.px(2, 2) == GREEN,
                                "the saved green background")
                time.sleep(2)  # the tone flows into the microphone all the while
                face, _ = h.wait_for_face(program, 10)
                assert not face.mouths, "the saved threshold did not shut the mouth"
                status = program.quit_with_escape()
            finally:
                program.close()
            assert status == 0, "status %s, stderr %r" % (status, program.stderr()[-400:])
            _, numbers = h.frame_numbers(unix_text(program.stdout()))
            assert TONE // 128 in numbers, "the tone never reached the saved microphone"
    finally:
        shutil.rmtree(folder)


def test_hotkeys_through_registerhotkey():
    """RegisterHotKey and WM_HOTKEY through SDL's window-manager events: the toggle's keys show
    the blushing head and, pressed again, take it away (the figure's own key 1 would leave it).
    Wine 8 hands a registered combination over only while one of its own windows has the
    focus, so the figure's window has it here; Windows hands it over whatever has the focus."""
    blush = (232, 96, 104)

    def showing(wanted):
        return lambda face, image: (sum(1 for c in image.colours() if all(
            abs(a - b) <= 2 for a, b in zip(c, blush))) > 50) == wanted

    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        program = start(exe, elsewhere, scratch, audio="dummy",
                        args=["--mute", "--hotkey", "ctrl+shift+1 expression blush"])
        try:
            program.find_window()
            h.wait_for_face(program, 2 * h.STARTUP_DEADLINE, showing(False), "the base head")
            program.key("ctrl+shift+1")
            h.wait_for_face(program, 20, showing(True), "the blushing head")
            program.key("ctrl+shift+1")
            h.wait_for_face(program, 20, showing(False), "the base head again")
            assert "figure:" not in program.stderr(), program.stderr()
            assert program.quit_with_escape() == 0
        finally:
            program.close()


def test_control_server():
    """A client with the token reads the state and changes the background and an eyebrow; a web
    page from elsewhere is refused at the handshake and a client without the token closed, with
    nothing it sent applied; a port another program holds ends the start with status 1."""
    port = free_port()
    url = "ws://127.0.0.1:%d/" % port
    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        program = start(exe, elsewhere, scratch, audio="dummy",
                        args=["--mute", "--control", str(port), "--control-token", TOKEN])

        async def drive():
            try:
                await websockets.connect(url, origin="http://evil.example")
                raise AssertionError("a foreign origin was accepted")
            except websockets.InvalidStatusCode as e:
                assert e.status_code == 403, e
            ws = await connect(url, None)
            await ws.send(json.dumps({"background": "0000FF"}))
            try:
                await asyncio.wait_for(ws.recv(), 30)
                raise AssertionError("a client without the token was answered")
            except websockets.ConnectionClosed as e:
                assert e.rcvd.code == 1008, e
            ws = await connect(url, TOKEN)
            state = await ask(ws, {"get": "state", "id": 1})
            assert set(state) == {"id", "expression", "expressions", "talking", "mouth",
                                  "frame", "figure", "parts", "version"}, state
            assert state["version"] == NAME.split("-")[1] and state["frame"] > 0, state
            face, image = h.wait_for_face(program, 10)
            assert image.px(2, 2) == h.GREY, "the refused client's background: %s" % (
                image.px(2, 2),)
            assert await ask(ws, {"key": "n", "id": "brow"}) == {"id": "brow", "ok": True}
            h.wait_for_face(program, 10, lambda f, _: f.gaps[0] > face.gaps[0],
                            "eyebrow 1 raised by the client's N")
            assert await ask(ws, {"background": "00FF00"}) == {"ok": True}
            h.wait_for_face(program, 10, lambda _, image: image.px(2, 2) == GREEN,
                            "the green background")
            later = await ask(ws, {"get": "state"})
            assert later["frame"] > state["frame"], (state, later)
            await ws.close()

        try:
            program.find_window()
            h.wait_for_face(program, 2 * h.STARTUP_DEADLINE)
            asyncio.run(drive())
            status = program.quit_with_escape()
        finally:
            program.close()
        assert status == 0, "status %s, stderr %r" % (status, program.stderr()[-400:])
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            status, _, err = failed_start(exe, elsewhere, scratch,
                                          ["--mute", "--control", str(port)])
        assert status == 1, "status %s, stderr %r" % (status, err)
        assert err.startswith("figure: cannot listen on port %d of 127.0.0.1: " % port), err
        assert len(err.splitlines()) == 1, err


def record_test(script):
    name = os.path.basename(script)[:-len(".script")]

    def test():
        with h.Scratch("figure-wine-record-") as scratch:
            folder = scratch.join("run")
            os.makedirs(os.path.join(folder, "resources"))
            for image in ("body.bmp", "head.bmp", "arm.bmp"):
                shutil.copy(os.path.join(ROOT, "resources", image),
                            os.path.join(folder, "resources"))
            record.voice_clip(os.path.join(folder, "resources", "audio.wav"))
            shutil.copy(script, os.path.join(folder, "input.script"))
            env = dict(os.environ, DISPLAY=X.display, SDL_VIDEODRIVER="dummy",
                       SDL_RENDER_DRIVER="software", SDL_AUDIODRIVER="dummy",
                       SHIM_FRAMES=str(record.script_frames(script)),
                       SHIM_SCRIPT="input.script", SHIM_RECORD="calls.txt", SHIM_LOG="shim.log")
            # Output into files: a process wine starts beside the program could hold a pipe open.
            with open(scratch.join("out"), "wb") as out, open(scratch.join("err"), "wb") as err:
                done = subprocess.run(["wine", RECORDEXE], cwd=folder, env=env,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                      timeout=300)
            with open(os.path.join(folder, "calls.txt")) as f:
                calls = f.read().splitlines()
            with open(scratch.join("out"), "rb") as f:
                actual = record.merge(calls, unix_text(f.read()), done.returncode)
        with open(os.path.join(ROOT, "tests", "golden", name + ".record")) as f:
            expected = f.read().splitlines()
        assert actual == expected, record.first_difference(name, expected, actual)

    test.__name__ = "test_record_" + name
    return test


class WineServer:
    """One wine server for all the runs, so that each start does not pay for a new one. Wine's
    own services (the desktop among them) start with it here, on the test's X server and with
    no standard streams of a program's, which they would keep open after it ends."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        subprocess.run(["wineboot"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env)
        return False


if __name__ == "__main__":
    scripts = sorted(glob.glob(os.path.join(ROOT, "tests", "golden", "*.script")))
    assert scripts, "no scripts in tests/golden"
    tests = ([test_zip_holds_the_program_its_assets_and_licences,
              test_window_figure_clip_and_escape, test_example_figures,
              test_dropped_clip_is_spoken,
              test_answers_without_a_window, test_missing_resources_are_named,
              test_failed_start_without_console_shows_a_box, test_maths_as_on_linux,
              test_settings_window_kept_in_appdata, test_hotkeys_through_registerhotkey,
              test_control_server]
             + [record_test(s) for s in scripts])
    chosen = sys.argv[4:]  # names of tests to run alone, as a developer picks them
    with h.Scratch("figure-wine-x-") as xdir, h.Xvfb(xdir.path, SCREEN) as X, \
            WineServer(X.display):
        # Settings a killed run left in the prefix, which is the tests' own, would change how
        # every start looks.
        SETTINGS = settings_file()
        shutil.rmtree(os.path.dirname(SETTINGS), ignore_errors=True)
        h.run_tests([t for t in tests if not chosen or t.__name__ in chosen])
