"""Hotkeys on the real program under Xvfb, with another X client's window holding the focus:
xdotool's keys switch the expression (toggle), show one while held (hold) and open the mouth on
the disk capture's tone only while held (talk), all read from screenshots of the figure's
window; a combination another client holds is named on stderr and the program goes on; the
settings window's Set takes a combination pressed, Save keeps it, and the next start obeys it;
without an X display, one line says so and the figure runs; a bad binding ends the start.

usage: test_hotkeys.py <figure> <repository root> [words of the names of the tests to run]"""
import os
import subprocess
import time

import harness as h

BINARY, ROOT, ONLY = h.args()  # ONLY: words of the names of the tests to run, else all
BLUSH = (232, 96, 104)  # the blushing head's cheeks (tools/makeassets.py)
EYE_WHITE = (250, 250, 250)  # the surprised head's eye whites
SCREEN = "2700x800x24"  # room for a second figure or the settings window beside the first
# The Hotkeys section's buttons in the settings window made 760 pixels high (Dear ImGui's own
# font and layout, the same in every build).
SET_BUTTON = (22, 549)  # with no hotkeys yet
ADD_BUTTON = (298, 572)
RATE = 22050


def near(colours, colour, tolerance=2):
    return sum(1 for c in colours if all(abs(a - b) <= tolerance for a, b in zip(c, colour)))


def showing(blush, surprised):
    def check(face, image):
        colours = image.colours()
        return (near(colours, BLUSH) > 50) == blush and (near(colours, EYE_WHITE) > 50) == surprised
    return check


def head(program, blush, surprised, what):
    return h.wait_for_face(program, 20, showing(blush, surprised), what)


class Other:
    """A second X client's window that takes the keyboard's focus, as a game would."""

    def __init__(self, display):
        env = dict(os.environ, DISPLAY=display)
        self.display = display
        self.proc = subprocess.Popen(["xmessage", "-geometry", "+1300+10", "the game"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def look():
            rc, out = h.xdotool(display, "search", "--onlyvisible", "--class", "xmessage")
            return out.split()[0] if rc == 0 and out.split() else None

        self.window = h.wait_until(look, 20, "xmessage's window")

    def focus(self):
        assert h.xdotool(self.display, "windowfocus", "--sync", self.window)[0] == 0
        rc, out = h.xdotool(self.display, "getwindowfocus")
        assert out.strip() == self.window, "the focus is on %s, not xmessage" % out.strip()

    def close(self):
        self.proc.kill()
        self.proc.wait()


def keys(display, *argv):
    assert h.xdotool(display, *argv)[0] == 0, argv


def start(scratch, x, *args, audio="dummy", env=None):
    program = h.Program(BINARY, ROOT, scratch, display=x.display, audio=audio, env=env,
                        args=list(args))
    program.find_window()
    return program


def finish(program):
    program.terminate()
    assert program.wait() == 0, program.stderr()
    h.frame_numbers(program.stdout())
    h.assert_no_sanitizer_report(program)


def test_expression_toggles_and_holds_while_another_window_has_the_focus():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, screen=SCREEN) as x:
        program = start(scratch, x, "--mute", "--hotkey", "ctrl+shift+1 expression blush",
                        "--hotkey", "Shift+Ctrl+2 hold surprised")
        other = Other(x.display)
        try:
            other.focus()
            head(program, False, False, "the base head")
            keys(x.display, "key", "ctrl+shift+1")
            head(program, True, False, "the blushing head after ctrl+shift+1")
            keys(x.display, "keydown", "ctrl+shift+2")
            head(program, False, True, "the surprised head while ctrl+shift+2 is held")
            time.sleep(1)  # held on: the key's repeats change nothing
            head(program, False, True, "still surprised")
            keys(x.display, "keyup", "ctrl+shift+2")
            head(program, True, False, "the blushing head again, once ctrl+shift+2 is let go")
            keys(x.display, "key", "ctrl+shift+1")
            head(program, False, False, "the base head after ctrl+shift+1 again")
            # With Caps Lock and Num Lock on, the same keys.
            keys(x.display, "key", "Caps_Lock", "Num_Lock")
            keys(x.display, "key", "ctrl+shift+1")
            head(program, True, False, "the blushing head with the locks on")
            other.focus()  # the figure never took the focus
            assert program.stderr() == "", program.stderr()
            finish(program)
        finally:
            other.close()
            program.close()


def test_talk_opens_the_mouth_only_while_held():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, screen=SCREEN) as x:
        voice = scratch.join("voice.raw")
        amplitude = 12000  # twice 6000: the mouth opens 30 pixels
        high, low = amplitude.to_bytes(2, "little", signed=True), (-amplitude).to_bytes(
            2, "little", signed=True)
        with open(voice, "wb") as f:  # a minute of a 1 kHz square wave
            f.write(b"".join(high if (k * 2000 // RATE) % 2 == 0 else low
                             for k in range(60 * RATE)))
        program = start(scratch, x, "--mic", "--hotkey", "Pause talk", "--hotkey", "ctrl+m mute",
                        audio="disk", env={"SDL_DISKAUDIOFILEIN": voice})
        other = Other(x.display)

        def mouth(opened, what):
            return h.wait_for_face(program, 20, lambda f, i: bool(f.mouths) == opened, what)

        try:
            other.focus()
            program.run_for(1.5)  # the tone has reached the device
            face, _ = mouth(False, "a shut mouth while the talk key is up")
            keys(x.display, "keydown", "Pause")
            face, _ = mouth(True, "an open mouth while Pause is held")
            assert face.mouths[0][3] == 30, face.mouths
            keys(x.display, "keyup", "Pause")
            mouth(False, "a shut mouth once Pause is let go")
            keys(x.display, "key", "ctrl+m")  # muted: the talk key opens nothing
            keys(x.display, "keydown", "Pause")
            time.sleep(1)
            mouth(False, "a shut mouth while muted, Pause held")
            keys(x.display, "key", "ctrl+m")
            mouth(True, "an open mouth, unmuted, Pause held")
            keys(x.display, "keyup", "Pause")
            assert "figure:" not in program.stderr(), program.stderr()
            finish(program)
        finally:
            other.close()
            program.close()


def test_keys_another_client_holds_are_named_and_the_rest_work():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, screen=SCREEN) as x:
        first = start(scratch, x, "--mute", "--hotkey", "ctrl+shift+1 talk")
        keys(x.display, "windowmove", first.window, 1400, 0)
        with h.Scratch() as scratch2:
            second = h.Program(BINARY, ROOT, scratch2, display=x.display, audio="dummy",
                               args=["--mute", "--hotkey", "ctrl+shift+1 expression blush",
                                     "--hotkey", "ctrl+shift+3 hold surprised"])

            def secondwindow():  # both are titled alike: the one that is not the first's
                rc, out = h.xdotool(x.display, "search", "--onlyvisible", "--name", h.TITLE)
                return ([w for w in out.split() if w != first.window] or [None])[0]

            second.window = h.wait_until(secondwindow, 30, "the second figure's window")
            other = Other(x.display)
            try:
                line = ("figure: the hotkey ctrl+shift+1 is taken by another program: choose "
                        "other keys for 'ctrl+shift+1 expression blush'\n")
                h.wait_until(lambda: second.stderr() == line, 20, "the line about the taken keys")
                other.focus()
                keys(x.display, "keydown", "ctrl+shift+3")
                head(second, False, True, "the surprised head from the keys that were had")
                keys(x.display, "keyup", "ctrl+shift+3")
                head(second, False, False, "the base head")
                assert second.stderr() == line, second.stderr()
                finish(second)
                finish(first)
            finally:
                other.close()
                second.close()
                first.close()


def test_settings_window_sets_a_hotkey_by_its_keys_and_keeps_it():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, screen=SCREEN) as x:
        config = scratch.join("figure.conf")
        open(config, "w").close()
        program = start(scratch, x, "--mute", "--config", config)
        try:
            program.key("F1")
            panel = h.wait_until(lambda: h.panel(x.display), 20, "the settings window")
            keys(x.display, "windowsize", "--sync", panel, 460, 760)
            time.sleep(1)
            program.keep(program.screenshot(keep=False))
            h.click(x.display, panel, SET_BUTTON)
            h.press(x.display, panel, "ctrl+alt+b")
            time.sleep(0.5)
            h.click(x.display, panel, ADD_BUTTON)
            h.click(x.display, panel, h.SAVE_BUTTON)
            h.wait_until(lambda: os.path.exists(config) and "hotkey" in open(config).read(), 20,
                         "the settings file with the hotkey")
            finish(program)
        finally:
            program.close()
        with open(config) as f:
            assert f.read() == "hotkey = ctrl+alt+b expression blush\n"
        again = start(scratch, x, "--mute", "--config", config)
        other = Other(x.display)
        try:
            other.focus()
            head(again, False, False, "the base head")
            keys(x.display, "key", "ctrl+alt+b")
            head(again, True, False, "the blushing head from the saved hotkey")
            finish(again)
        finally:
            other.close()
            again.close()


def test_without_an_x_display_one_line_says_so_and_the_figure_runs():
    # Mesa's EGL, which the offscreen driver loads and unloads, leaves allocations that
    # LeakSanitizer cannot even name; the leaks of the program's own code are checked elsewhere.
    asan = os.environ.get("ASAN_OPTIONS")
    with h.Scratch() as scratch:
        program = h.Program(BINARY, ROOT, scratch, audio="dummy",
                            env={"SDL_VIDEODRIVER": "offscreen",
                                 "ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"},
                            args=["--mute", "--hotkey", "ctrl+shift+1 talk"])
        try:
            line = ("figure: global hotkeys need X11 or XWayland, and there is no X display "
                    "here: drive the figure with --control, or bind keys in the desktop's own "
                    "settings\n")
            h.wait_until(lambda: program.stderr() == line, 20, "the line about the X display")
            time.sleep(1.0)
            assert program.running(), program.stdout()
            finish(program)
        finally:
            program.close()


def test_bad_bindings_end_the_start_naming_them():
    with h.Scratch() as scratch:
        config = scratch.join("figure.conf")
        with open(config, "w") as f:
            f.write("hotkey = ctrl+shift+1 expression blush\nhotkey = Shift+Ctrl+1 talk\n")
        cases = [
            (["--config", config], "figure: hotkey 'Shift+Ctrl+1 talk' has the keys of "
             "'ctrl+shift+1 expression blush': one action a combination\n"),
            (["--hotkey", "ctrl+1 hold grumpy"], "figure: hotkey 'ctrl+1 hold grumpy': no "
             "expression named 'grumpy': there are base, blush, surprised\n"),
            (["--hotkey", "hyper+1 talk"], "figure: hotkey 'hyper+1 talk': unknown key 'hyper'"),
        ]
        for args, says in cases:
            done = subprocess.run([BINARY] + args, cwd=ROOT, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                  env=dict(os.environ, SDL_VIDEODRIVER="offscreen"))
            err = done.stderr.decode()
            assert done.returncode == 2 and done.stdout == b"", (args, done.returncode, err)
            assert err.startswith(says) and err.count("\n") == 1, (args, err)


if __name__ == "__main__":
    ALL = [test_expression_toggles_and_holds_while_another_window_has_the_focus,
           test_talk_opens_the_mouth_only_while_held,
           test_keys_another_client_holds_are_named_and_the_rest_work,
           test_settings_window_sets_a_hotkey_by_its_keys_and_keeps_it,
           test_without_an_x_display_one_line_says_so_and_the_figure_runs,
           test_bad_bindings_end_the_start_naming_them]
    h.run_tests([t for t in ALL if not ONLY or any(w in t.__name__ for w in ONLY)])
