"""The command line on the real program: the statuses of --help, --version and usage errors, a
figure and voice of the user's own from another folder, --mute without a sound card, and the
warning when SDL falls back to a video driver that shows no window."""
import os
import re
import subprocess
import time

import harness as h

BINARY, ROOT, _ = h.args()
USAGE = re.compile(rb"figure: [^\n]+\nUsage: figure [^\n]+\n(?: +[^\n]+\n)*"
                   rb"Try 'figure --help' for more\.\n")


def test_statuses_without_a_window():
    # No display at all and the x11 driver demanded: a program that went on to start SDL would
    # print "Hello world!" and fail with status 1.
    env = dict(os.environ, SDL_VIDEODRIVER="x11")
    env.pop("DISPLAY", None)
    cases = [
        (["--help"], 0, re.compile(rb"Usage: figure .*--resources DIR.*--voice FILE.*--mute.*"
                                   rb"--version.*Escape.*", re.S), None),
        (["--version"], 0, re.compile(rb"figure \d+\.\d+\.\d+\n"), None),
        (["--bogus"], 2, None, USAGE),
        (["--voice"], 2, None, USAGE),
        (["--mute=yes"], 2, None, USAGE),
        (["--mute", "stray"], 2, None, USAGE),
        (["--sensitivity", "0"], 2, None, USAGE),
        (["--background", "green"], 2, None, USAGE),
        (["--background", "transparent"], 2, None,
         re.compile(rb"figure: --background transparent works only .*in the page.*", re.S)),
    ]
    for args, status, out, err in cases:
        done = subprocess.run([BINARY] + args, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        what = "%s: status %d, stdout %r, stderr %r" % (args, done.returncode, done.stdout,
                                                       done.stderr)
        assert done.returncode == status, what
        assert (out.fullmatch(done.stdout) if out else done.stdout == b""), what
        assert (err.fullmatch(done.stderr) if err else done.stderr == b""), what


ORANGE, TEAL = (230, 120, 20), (20, 160, 150)


def own_figure(folder):
    """Images of other sizes than the figure that ships, and a clip of one repeated value."""
    os.makedirs(folder)
    for name, (w, hgt), colour in (("body.bmp", (90, 150), ORANGE), ("head.bmp", (128, 128), TEAL),
                                   ("arm.bmp", (40, 170), ORANGE)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(h.bmp(w, hgt, colour))
    with open(os.path.join(folder, "audio.wav"), "wb") as f:
        f.write(h.wav(1, 1, 16, b"\x2b\x2a" * 22050 * 5))


def test_own_figure_and_voice_from_another_folder():
    # name, options (with {mine} for the user's folder), audio driver, bytes the frames print
    clip_bytes = {0x2A, 0x2B, 0}
    cases = [
        ("--resources DIR", ["--resources", "{mine}"], "dummy", clip_bytes),
        ("--resources=DIR, --voice FILE", ["--resources={mine}", "--voice", "{voice}"],
         "dummy", {0x11, 0x22, 0}),
        ("--mute without a sound card", ["--resources", "{mine}", "--mute"], "alsa",
         clip_bytes),
    ]
    for name, args, audio, printed in cases:
        with h.Scratch() as scratch:
            mine = scratch.join("my figure")
            own_figure(mine)
            voice = scratch.join("voice.wav")
            with open(voice, "wb") as f:
                f.write(h.wav(1, 1, 16, b"\x22\x11" * 22050 * 5))
            work = scratch.join("elsewhere")
            os.makedirs(work)
            args = [a.format(mine=mine, voice=voice) for a in args]
            program = h.Program(BINARY, work, scratch, display=X.display, audio=audio,
                                args=args)
            image, numbers = h.run_and_quit(program)
            colours = set(image.colours())
            assert ORANGE in colours and TEAL in colours, \
                "%s: the user's images are not drawn" % name
            assert set(numbers) <= printed and set(numbers) - {0}, \
                "%s: frames printed %s" % (name, sorted(set(numbers)))


def test_long_names_are_quoted_short():
    # A failed start names what the user gave by its first 60 characters, also where SDL's own
    # text repeats it: one readable line, not two copies of a 3000-character path.
    long = "/tmp/" + "n" * 3000
    cases = [
        (["--voice", long + ".wav"], "cannot load the voice clip " + long[:60] + "\u2026: "),
        (["--resources", long], "cannot open the image " + long[:60] + "\u2026: "),
    ]
    for args, said in cases:
        with h.Scratch() as scratch:
            program = h.Program(BINARY, ROOT, scratch, display=X.display, args=args)
            try:
                status = program.wait()
            finally:
                program.close()
            err = program.stderr()
            lines = [line for line in err.splitlines() if line.startswith("figure: ")]
            assert status == 1 and len(lines) == 1, (status, err[:600])
            assert said in lines[0] and len(lines[0]) < 300, lines[0]


def test_warning_when_no_window_shows():
    # SDL falls back to its offscreen driver when no display can be reached: the program runs
    # unseen, so it says so, unless the user asked for that driver.
    cases = [({}, True), ({"SDL_VIDEODRIVER": "offscreen"}, False)]
    # Mesa's EGL, which the offscreen driver loads and unloads, leaves allocations that
    # LeakSanitizer cannot even name; the leaks of the program's own code are checked elsewhere.
    asan = os.environ.get("ASAN_OPTIONS")
    quiet = {"ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"}
    for env, warned in cases:
        env = dict(env, **quiet)
        with h.Scratch() as scratch:
            program = h.Program(BINARY, ROOT, scratch, display=None, audio="dummy", env=env)
            try:
                # SDL turns SIGTERM into a quit only once it is up: a signal that came too soon
                # would show as a negative status.
                time.sleep(3)
                assert program.running(), "status %s, stderr %r" % (program.wait(),
                                                                  program.stderr())
                program.terminate()
                status = program.wait()
            finally:
                program.close()
            err = program.stderr()
            assert status == 0, (status, err)
            found = "figure: no display found: SDL's offscreen video driver shows no window. " \
                    "Set DISPLAY to a running X server, or use tools/demo.sh" in err
            assert found == warned, "%s: stderr %r" % (env, err)
            h.frame_numbers(program.stdout())


if __name__ == "__main__":
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests([test_statuses_without_a_window, test_own_figure_and_voice_from_another_folder,
                     test_long_names_are_quoted_short,
                     test_warning_when_no_window_shows])
