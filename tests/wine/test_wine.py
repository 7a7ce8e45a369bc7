"""The Windows zip under wine, in a private X server: the program unpacked from the zip and
started from another working folder opens its window, draws the figure, plays the clip, takes a
dropped clip, answers --help, says why when its resources are missing and quits on Escape; the
record build reproduces the pinned records of tests/golden/; and the maths probe prints what it
prints on Linux.

usage: test_wine.py <Windows build folder> <the maths probe built for Linux> <repository root>
tools/winetest.sh runs it with WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES set.
"""
import glob
import os
import shutil
import subprocess
import sys
import wave
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "golden"))
import harness as h  # noqa: E402
import record  # noqa: E402

BUILD, LINUXPROBE, ROOT = (os.path.abspath(a) for a in sys.argv[1:4])
ZIP = (glob.glob(os.path.join(BUILD, "figure-*-windows-x64.zip")) + [None])[0]
RECORDEXE = os.path.join(BUILD, "recordfigure.exe")
NAME = os.path.basename(ZIP)[:-len(".zip")]
# SDL's Windows video driver, not the x11 one the harness asks for on Linux.
WINDOWS = {"SDL_VIDEODRIVER": "windows"}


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


def start(exe, cwd, scratch, args=(), audio="disk"):
    return h.Program("wine", cwd, scratch, display=X.display, audio=audio, env=WINDOWS,
                     args=[exe] + list(args))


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
                 "licenses/kissfft.txt", "licenses/imgui.txt", "licenses/nlohmann-json.txt"):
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


def test_missing_resources_are_named():
    with h.Scratch("figure-wine-") as scratch:
        exe, elsewhere = unpack(scratch)
        shutil.rmtree(os.path.join(os.path.dirname(exe), "resources"))
        program = start(exe, elsewhere, scratch, audio="dummy")
        try:
            # The window opens before the images are read; no screenshot of it is taken.
            status = program.wait(h.STARTUP_DEADLINE)
        finally:
            program.close()
        err = unix_text(program.stderr().encode()).decode()
        assert status == 1, "status %s, stderr %r" % (status, err)
        assert unix_text(program.stdout()) == b"Hello world!\n", program.stdout()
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
    with h.Scratch("figure-wine-x-") as xdir, h.Xvfb(xdir.path) as X, WineServer(X.display):
        h.run_tests([test_zip_holds_the_program_its_assets_and_licences,
                     test_window_figure_clip_and_escape, test_dropped_clip_is_spoken,
                     test_answers_without_a_window,
                     test_missing_resources_are_named,
                     test_failed_start_without_console_shows_a_box, test_maths_as_on_linux]
                    + [record_test(s) for s in scripts])
