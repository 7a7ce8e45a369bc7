"""The settings file on the real program: its defaults reach the window, the command line
overrides them, --save writes them for the next start, and a bad line or an unwritable file ends
the start before any window opens."""
import os
import re
import subprocess

import harness as h

BINARY, ROOT, _ = h.args()

GREEN, BLUE = (0, 255, 0), (0, 0, 255)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


def test_ends_before_any_window():
    # No display at all and the x11 driver demanded: a program that went on to start SDL would
    # print "Hello world!" and fail with status 1.
    with h.Scratch() as scratch:
        home = scratch.join("config")
        usual = os.path.join(home, "figure", "figure.conf")
        plain = scratch.join("plain")
        write(plain, "a file, not a folder\n")
        env = dict(os.environ, SDL_VIDEODRIVER="x11", XDG_CONFIG_HOME=home)
        env.pop("DISPLAY", None)
        # file in the usual place, arguments, status, stdout, stderr
        cases = [
            ("# mine\nthreshold = loud\nmute\n", [], 2, b"",
             re.escape(usual) + r":2: threshold takes an integer from 0 to 32767, not 'loud'\n"),
            ("mute = yes\n", ["--mute"], 2, b"",
             re.escape(usual) + r":1: mute takes no value, not 'yes'\n"),
            ("mute\n", ["--config", plain + "/figure.conf", "--save", "--mute"], 1, b"",
             r"figure: cannot write the settings file .*/plain/figure\.conf: Not a directory\n"),
            ("bogus\n", ["--help"], 0, re.compile(
                rb".*--config FILE.*--save.*\$XDG_CONFIG_HOME/figure/figure\.conf.*here: " +
                re.escape(usual.encode()) + rb"\n", re.S), ""),
        ]
        for text, args, status, out, err in cases:
            write(usual, text)
            done = subprocess.run([BINARY] + args, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            what = "%r %s: status %d, stdout %r, stderr %r" % (text, args, done.returncode,
                                                              done.stdout, done.stderr)
            assert done.returncode == status, what
            assert (out.fullmatch(done.stdout) if out else done.stdout == b""), what
            assert re.fullmatch(err.encode(), done.stderr), what
        assert read(plain) == "a file, not a folder\n"


def run(scratch, home, args=()):
    """Runs the figure with the given settings folder and no sound card (so only --mute, from
    the file or the command line, lets it start); returns its background colour and stderr."""
    program = h.Program(BINARY, ROOT, scratch, display=X.display, audio="alsa",
                        env={"XDG_CONFIG_HOME": home}, args=list(args))
    image, _ = h.run_and_quit(program, 0.3)
    return image.px(5, 5), program.stderr()


def test_defaults_override_and_save():
    with h.Scratch() as scratch:
        home = scratch.join("config")
        usual = os.path.join(home, "figure", "figure.conf")
        write(usual, "# for the stream\nbackground = 00FF00\n\nmute\n")
        colour, err = run(scratch, home)
        assert colour == GREEN and err == "", (colour, err)

        colour, err = run(scratch, home, ["--background", "0000FF"])
        assert colour == BLUE and err == "", (colour, err)
        assert read(usual) == "# for the stream\nbackground = 00FF00\n\nmute\n"

        colour, err = run(scratch, home, ["--save", "--background=0000FF", "--threshold", "300"])
        assert colour == BLUE and err == "figure: saved the settings to %s\n" % usual, \
            (colour, err)
        assert read(usual) == "# for the stream\nbackground = 0000FF\n\nmute\nthreshold = 300\n"
        colour, err = run(scratch, home)
        assert colour == BLUE and err == "", (colour, err)

        # --config reads that file instead: neither the usual file's colour nor its mute.
        scene = scratch.join("scene.conf")
        write(scene, "mute\n")
        colour, err = run(scratch, home, ["--config", scene])
        assert colour == (125, 125, 125) and err == "", (colour, err)


if __name__ == "__main__":
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests([test_ends_before_any_window, test_defaults_override_and_save])
