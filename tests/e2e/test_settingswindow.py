"""The settings window (F1) and files dropped on the figure's window, on the real program: the
window opens and closes without touching the figure's frames, its threshold slider gates the
microphone while it is dragged, "Save as my settings" writes the file the next start reads, and a
dropped voice or figure takes over at once while a bad drop changes nothing and says why.

Arguments after the usual two: the drop shim (tests/e2e/dropshim.cpp) and the record shim
(tests/shim/shim.cpp)."""
import os
import re
import sys
import time

import harness as h

BINARY, ROOT, REST = h.args()
DROPSHIM, RECORDSHIM = REST[0], REST[1]
sys.path.insert(0, os.path.join(ROOT, "tests", "golden"))
import record  # noqa: E402

RATE = 22050
AMPLITUDE = 12000  # twice 6000: the mouth opens 30 pixels
# A screen wide enough for the panel beside the figure: a bare X server stacks nothing, and a
# screenshot of the figure's window would show a panel lying over it.
SCREEN = "2400x800x24"


def mouth_height(face):
    return face.mouths[0][3] if face.mouths else 0


def test_figure_frames_unchanged_with_the_panel_open():
    # The same script on the fake clock, with and without the panel opened at frame 20 and closed
    # at 60: what the figure's renderer is asked to draw, play and print is the same, line for
    # line. The panel draws after the figure's present and before the frame's sleep.
    with h.Scratch() as scratch:
        plain, opened = scratch.join("plain.script"), scratch.join("opened.script")
        with open(plain, "w") as f:
            f.write("# frames 90\n10 motion 900 300\n30 key N\n")
        with open(opened, "w") as f:
            f.write("# frames 90\n10 motion 900 300\n20 key F1\n30 key N\n60 key F1\n")
        base = record.run(BINARY, RECORDSHIM, ROOT, plain, scratch.join("a"))
        withpanel = record.run(BINARY, RECORDSHIM, ROOT, opened, scratch.join("b"))
        opening = ['window "%s" 0x2fff0000 0x18 460 520 0x20' % h.PANEL,
                   "hint SDL_FRAMEBUFFER_ACCELERATION 0", "renderer -1 0x1",
                   "hint SDL_MOUSE_FOCUS_CLICKTHROUGH 1"]
        at = withpanel.index(opening[0])
        assert withpanel[at:at + 4] == opening, withpanel[at:at + 4]
        figure = withpanel[:at] + withpanel[at + 4:]
        # Its close: the font texture the library made, its renderer and its window.
        closing = ["destroy T-1", "destroy renderer", "destroy window"]
        at = figure.index(closing[0])
        assert figure[at:at + 3] == closing, figure[at:at + 3]
        figure, presented, panelframes = figure[:at] + figure[at + 3:], False, 0
        kept = []
        for line in figure:
            if line.startswith("delay "):
                presented = False
            elif presented:  # the panel's own frame, between the figure's and the sleep
                panelframes += line == "present"
                continue
            presented = presented or line == "present"
            kept.append(line)
        # It draws on every third of the 40 frames it is open, when what it shows has changed.
        assert 1 <= panelframes <= 14, "the panel drew %d frames" % panelframes
        assert kept == base, next(((i, a, b) for i, (a, b) in enumerate(zip(kept, base))
                                   if a != b), (len(kept), len(base)))


def test_open_hide_and_quit():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        P = h.Program(BINARY, ROOT, scratch, display=x.display)
        try:
            P.run_for(0.3)
            size = P.geometry()
            assert h.panel(x.display) is None, "the panel is open at the start"
            P.key("F1")
            wid = h.wait_until(lambda: h.panel(x.display), 10, "the settings window")
            assert P.geometry() == size
            shot = P.screenshot()
            assert shot.px(2, 2) == h.GREY and shot.px(1277, 717) == h.GREY
            assert h.find_face(shot) or h.wait_for_face(P), "no face beside the panel"
            # Keys typed into the panel are the panel's: N raises no eyebrow, Escape only hides.
            gaps = h.wait_for_face(P)[0].gaps
            h.press(x.display, wid, "n")
            time.sleep(0.5)
            assert h.wait_for_face(P)[0].gaps == gaps, "N in the panel moved an eyebrow"
            P.key("n")
            h.wait_for_face(P, 10, lambda face, image: face.gaps != gaps, "N to raise a brow")
            h.press(x.display, wid, "Escape")
            h.wait_until(lambda: h.panel(x.display) is None, 10, "the panel to hide")
            assert P.running(), "Escape in the panel ended the program"
            P.key("F1")
            h.wait_until(lambda: h.panel(x.display), 10, "the settings window again")
            P.key("F1")  # F1 in the figure's window hides it too
            h.wait_until(lambda: h.panel(x.display) is None, 10, "the panel to hide on F1")
            P.key("F1")
            h.wait_until(lambda: h.panel(x.display), 10, "the settings window a third time")
            status = P.quit_with_escape()  # Escape in the figure's window quits, panel or not
        finally:
            P.close()
        h.assert_no_sanitizer_report(P)
        assert status == 0, "status %s: %s" % (status, P.stderr())
        h.frame_numbers(P.stdout())
        assert P.stderr() == "", P.stderr()


def test_threshold_slider_gates_the_microphone_and_is_saved():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        voice, home = scratch.join("voice.raw"), scratch.join("config")
        conf = os.path.join(home, "figure", "figure.conf")
        os.makedirs(os.path.dirname(conf))
        with open(conf, "w") as f:
            f.write("# my settings\nsensitivity = 1\n")
        h.write_tone(voice, 60, AMPLITUDE)
        env = {"SDL_DISKAUDIOFILEIN": voice, "XDG_CONFIG_HOME": home}
        P = h.Program(BINARY, ROOT, scratch, display=x.display, audio="disk", env=env,
                      args=["--mic"])
        try:
            P.find_window()
            h.wait_for_face(P, 30, lambda face, image: mouth_height(face) == 30,
                            "the mouth open with the tone")
            P.key("F1")
            wid = h.wait_until(lambda: h.panel(x.display), 10, "the settings window")
            time.sleep(0.5)
            h.click(x.display, wid, h.THRESHOLD_RIGHT_END)
            h.wait_for_face(P, 10, lambda face, image: mouth_height(face) == 0,
                            "the mouth shut by the gate")
            h.click(x.display, wid, h.GREEN_PRESET)
            h.wait_for_face(P, 10, lambda face, image: image.px(2, 2) == (0, 255, 0),
                            "the green background")
            h.click(x.display, wid, h.SAVE_BUTTON)
            h.wait_until(lambda: "threshold" in open(conf).read(), 10, "the saved file")
            P.quit_with_escape()
        finally:
            P.close()
        assert open(conf).read() == ("# my settings\nsensitivity = 1\nthreshold = 32767\n"
                                     "background = 00FF00\n"), open(conf).read()
        assert not os.path.exists(conf + ".new")
        h.assert_no_sanitizer_report(P)
        # The next start reads them: green, and the tone does not open the mouth.
        with h.Scratch() as again:
            P = h.Program(BINARY, ROOT, again, display=x.display, audio="disk", env=env,
                          args=["--mic"])
            try:
                P.find_window()
                time.sleep(2)
                face, image = h.wait_for_face(P, 20)
                assert image.px(2, 2) == (0, 255, 0) and mouth_height(face) == 0
                assert P.quit_with_escape() == 0
            finally:
                P.close()
            _, numbers = h.frame_numbers(P.stdout())
            assert AMPLITUDE // 128 in numbers, "the tone never reached the program"


def test_unwritable_settings_file_is_reported():
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        home = scratch.join("config")
        with open(home, "w") as f:
            f.write("a file where the folder should be\n")
        P = h.Program(BINARY, ROOT, scratch, display=x.display, env={"XDG_CONFIG_HOME": home})
        try:
            P.run_for(0.3)
            P.key("F1")
            wid = h.wait_until(lambda: h.panel(x.display), 10, "the settings window")
            time.sleep(0.5)
            h.click(x.display, wid, h.GREEN_PRESET)
            h.click(x.display, wid, h.SAVE_BUTTON)
            h.wait_until(lambda: "cannot write" in P.stderr(), 10, "the refusal")
            assert P.quit_with_escape() == 0
        finally:
            P.close()
        assert re.fullmatch(r"figure: cannot write the settings file .*/config/figure/figure\.conf"
                            r": Not a directory\n", P.stderr()), P.stderr()
        assert open(home).read() == "a file where the folder should be\n"


def write_figure(folder, colours, leave_out=()):
    os.makedirs(folder, exist_ok=True)
    for name, rgb in zip(("body", "head", "arm"), colours):
        if name not in leave_out:
            with open(os.path.join(folder, name + ".bmp"), "wb") as f:
                f.write(h.bmp(128, 128, rgb))


def test_drops_change_the_voice_and_the_figure():
    RED, BLUE, OTHER = (200, 30, 30), (30, 30, 200), (30, 160, 60)
    with h.Scratch() as scratch, h.Xvfb(scratch.path, SCREEN) as x:
        request = scratch.join("drop.txt")

        def drop(*paths):
            with open(request + ".new", "w") as f:
                f.write("\n".join(paths))
            os.rename(request + ".new", request)
            h.wait_until(lambda: not os.path.exists(request), 10, "the drop to be taken")
            time.sleep(0.5)

        def played(start=0):
            with open(P.audiofile, "rb") as f:
                f.seek(start)
                return f.read()

        clip = scratch.join("mine.wav")
        with open(clip, "wb") as f:  # every byte 42: the printed clip byte shows whose it is
            f.write(h.wav(1, 1, 16, b"\x2a" * 2 * RATE * 20))
        broken = scratch.join("broken.wav")
        with open(broken, "wb") as f:
            f.write(b"RIFF\x10\0\0\0WAVEjunk")
        other, missing, text = scratch.join("red"), scratch.join("noarm"), scratch.join("a.txt")
        write_figure(other, (RED, RED, RED))
        write_figure(scratch.join("blue"), (BLUE, BLUE, BLUE))
        write_figure(missing, (OTHER, OTHER, OTHER), leave_out=("arm",))
        with open(text, "w") as f:
            f.write("not a figure\n")
        P = h.Program(BINARY, ROOT, scratch, display=x.display, audio="disk",
                      env={"LD_PRELOAD": DROPSHIM, "DROPSHIM_FILE": request})
        voice = b"\x2a" * 4000  # a fifth of a second of the dropped clip
        try:
            P.run_for(0.3)
            drop(clip)
            h.wait_until(lambda: voice in played(), 10, "the dropped clip played")
            # A folder, then one part image of another: each becomes the figure.
            drop(other)
            h.wait_for_face(P, 10, lambda face, image: RED in image.colours(), "the red figure")
            drop(os.path.join(scratch.join("blue"), "head.bmp"))
            face, image = h.wait_for_face(P, 10, lambda face, image: BLUE in image.colours(),
                                          "the blue figure")
            assert RED not in image.colours()
            assert h.panel(x.display) is None, "a good drop opened the panel"
            # Bad drops: each leaves the voice and the figure, and says why on stderr and in the
            # panel, which opens for it.
            for path, why in [(missing, "cannot use the figure in %s/: it has no arm.png or arm.bmp" % missing),
                              (broken, "cannot load the voice clip %s: " % broken),
                              (text, "cannot use %s: drop a WAV voice clip" % text)]:
                drop(path)
                assert why in P.stderr(), (why, P.stderr())
                h.wait_until(lambda: h.panel(x.display), 10, "the panel with the reason")
                start = len(played())
                time.sleep(0.5)
                assert set(played(start)) == {42}, "the voice changed"
                face, image = h.wait_for_face(P, 10)
                colours = set(image.colours())
                assert BLUE in colours and OTHER not in colours
            assert P.quit_with_escape() == 0
        finally:
            P.close()
        h.assert_no_sanitizer_report(P)
        lines = [line for line in P.stderr().splitlines() if "disk i/o" not in line
                 and "Writing to file" not in line]  # SDL's own lines about the disk driver
        assert len(lines) == 3 and all(line.startswith("figure: ") for line in lines), lines


if __name__ == "__main__":
    h.run_tests([test_figure_frames_unchanged_with_the_panel_open, test_open_hide_and_quit,
                 test_threshold_slider_gates_the_microphone_and_is_saved,
                 test_unwritable_settings_file_is_reported,
                 test_drops_change_the_voice_and_the_figure])
