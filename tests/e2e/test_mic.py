"""The microphone: SDL's disk driver reads a raw file as the capture device, at the pace of real
time. Groups (third argument): live (the mouth follows the sound, frame by frame, within two
frames; the background colour; with --mouth shapes, the shapes of speech within two frames), failures (a table of devices that cannot be had) and devices
(--list-devices, the background without the microphone, a device that delivers only zeros).
The live group takes the path of the preloaded probe micshim.so as its fourth argument."""
import os
import re
import statistics
import struct
import wave

import harness as h

BINARY, ROOT, REST = h.args()

RATE = 22050
SILENCE_S, TONE_S = 1, 2
AMPLITUDE = 12000  # a peak of twice 6000: the mouth opens 30 pixels
OPEN_HEIGHT = 30


def write_voice(path):
    """A second of exact zeros, then two seconds of a 1 kHz square wave, signed 16-bit
    little-endian mono at 22050 Hz: the format the program asks the device for."""
    high, low = AMPLITUDE.to_bytes(2, "little", signed=True), (-AMPLITUDE).to_bytes(
        2, "little", signed=True)
    tone = bytearray()
    for k in range(TONE_S * RATE):
        tone += high if (k * 2000 // RATE) % 2 == 0 else low
    with open(path, "wb") as f:
        f.write(b"\0\0" * SILENCE_S * RATE + tone)


def read_log(path):
    arrivals, frames = [], []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "in":
                arrivals.append((float(fields[1]), int(fields[2])))
            elif fields[0] == "frame":
                frames.append((float(fields[1]), int(fields[2]), int(fields[3]), fields[4],
                               int(fields[5]) if len(fields) > 5 else None))
            else:
                raise AssertionError("the probe says: %s" % line)
    return arrivals, frames


def reached(arrivals, byte):
    """When byte `byte` of the file reached the device: deliveries come in blocks, read at the
    pace of real time, so a byte inside a block arrived that much before the block's end."""
    for t, total in arrivals:
        if total > byte:
            return t - (total - byte) / (2.0 * RATE)
    raise AssertionError("byte %d never reached the device (got %d)" % (byte, arrivals[-1][1]))


def capture(scratch, voice, seconds, timeout, args, env={}):
    """Runs the program on the capture file `voice`, the probe preloaded, until `seconds` of it
    reached the device; returns the program, a screenshot, and the probe's arrivals and frames."""
    log = scratch.join("probe.log")
    P = h.Program(BINARY, ROOT, scratch, display=X.display, audio="disk",
                  env=dict(env, SDL_DISKAUDIOFILEIN=voice, LD_PRELOAD=REST[1], MICSHIM_LOG=log),
                  args=args)
    try:
        P.find_window()
        h.wait_until(lambda: os.path.exists(log) and read_log(log)[0] and
                     read_log(log)[0][-1][1] >= 2 * RATE * seconds, timeout,
                     "%.1f s of capture" % seconds)
        shot = P.screenshot()
        P.terminate()
        status = P.wait()
    finally:
        P.close()
    h.assert_no_sanitizer_report(P)
    assert status == 0, "status %s" % status
    return (P, shot) + read_log(log)


def test_mouth_follows_the_microphone_within_two_frames():
    with h.Scratch() as scratch:
        voice = scratch.join("voice.raw")
        write_voice(voice)
        P, shot, arrivals, frames = capture(scratch, voice, SILENCE_S + TONE_S + 0.7, 30,
                                            ["--mic", "--background", "00B140"])
        onset = reached(arrivals, 2 * RATE * SILENCE_S)
        stop = reached(arrivals, 2 * RATE * (SILENCE_S + TONE_S))
        # The first frames come before the capture starts; the figure draws from the start.
        period = statistics.median(b[0] - a[0] for a, b in zip(frames, frames[1:]))
        latency = 2 * period
        silent = [f for f in frames if f[0] < onset]
        toned = [f for f in frames if onset + latency <= f[0] < stop]
        after = [f for f in frames if f[0] >= stop + latency]
        # Enough frames of each part to judge by: about 58 toned frames on a quiet machine, fewer
        # when a loaded machine stretches the frames.
        assert len(silent) >= 10 and len(toned) >= 15 and after, (len(silent), len(toned),
                                                                   len(after))
        for t, height, taken, *_ in silent:
            assert height == 0, "mouth %d px at %.3f s, %.3f s before the tone reached the " \
                "device" % (height, t, onset - t)
        for t, height, taken, *_ in toned:
            assert height == OPEN_HEIGHT, "mouth %d px at %.3f s, %.3f s into the tone" % (
                height, t, t - onset)
        for t, height, taken, *_ in after:
            assert height == 0, "mouth %d px at %.3f s, after the tone" % (height, t)
        opened = next(f[0] for f in frames if f[0] >= onset and f[1])
        print("frame period %.1f ms; the mouth opened %.1f ms after the tone reached the device "
              "(allowed: %.1f ms)" % (1000 * period, 1000 * (opened - onset), 1000 * latency))
        colours = {f[3] for f in frames}
        assert colours == {"00b140"}, "background pixels %s" % colours
        assert shot.px(2, 2) == (0x00, 0xB1, 0x40), shot.px(2, 2)

        _, numbers = h.frame_numbers(P.stdout())
        # The peak divided by 128: 0 in the silence, 12000 // 128 = 93 in the tone.
        assert set(numbers) == {0, AMPLITUDE // 128}, sorted(set(numbers))
        assert "figure:" not in P.stderr(), P.stderr()


LETTERS = "ABCDEFGHX"
MARK = 0xC35A  # the green and blue of the test's mouth images; the red tells the shape


def words(values, rest=0.2):
    """Where the clip's words start: the first value above a twentieth of the loudest after at
    least `rest` seconds below it."""
    level = max(abs(v) for v in values) // 20
    starts, quiet = [], int(rest * RATE)
    for i, v in enumerate(values):
        if abs(v) > level:
            if quiet >= rest * RATE:
                starts.append(i)
            quiet = 0
        else:
            quiet += 1
    return starts


def test_shapes_follow_the_microphone_within_two_frames():
    """Speech into the capture device with --mouth shapes: the mouth images drawn, read frame by
    frame, rest in the silence and show the first shape of every word within two frames of its
    sound reaching the device."""
    with h.Scratch() as scratch:
        resources = scratch.with_resources(ROOT).join("resources")
        for k, letter in enumerate(LETTERS):
            pixel = bytes([16 * (k + 1), MARK >> 8, MARK & 0xFF, 255])
            with open(os.path.join(resources, "mouth-%s.png" % letter), "wb") as f:
                f.write(h.png(14, 14, [pixel * 14] * 14))
        # The figure's own clip, a second of silence before it.
        with wave.open(os.path.join(ROOT, "resources", "audio.wav")) as w:
            assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (RATE, 1, 2)
            speech = w.readframes(6 * RATE)
        values = [0] * RATE + list(struct.unpack("<%dh" % (len(speech) // 2), speech))
        voice = scratch.join("voice.raw")
        with open(voice, "wb") as f:
            f.write(struct.pack("<%dh" % len(values), *values))
        starts = words(values)
        assert len(starts) >= 3, starts
        _, _, arrivals, frames = capture(scratch, voice, len(values) / RATE + 0.3, 60,
                                         ["--mic", "--mouth", "shapes", "--resources", resources],
                                         {"MICSHIM_MARK": "%04x" % MARK})
        period = statistics.median(b[0] - a[0] for a, b in zip(frames, frames[1:]))
        latency = 2 * period
        shown = [(t, LETTERS[mark // 16 - 1] if mark in range(16, 16 * 10, 16) else "?")
                 for t, _, _, _, mark in frames]
        assert all(s != "?" for _, s in shown), "a frame without one of the mouths: %s" % shown
        first = reached(arrivals, 2 * RATE)  # the end of the second of silence
        assert {s for t, s in shown if t < first} == {"X"}, "in the silence: %s" % [
            s for t, s in shown if t < first]
        waits = []
        for start in starts:
            onset = reached(arrivals, 2 * start)
            if onset + latency > shown[-1][0]:
                break
            within = [s for t, s in shown if onset <= t <= onset + latency]
            assert within and set(within) != {"X"}, \
                "no shape within %.1f ms of the word at %.3f s: %s" % (
                    1000 * latency, start / RATE, [s for t, s in shown if t >= onset][:6])
            moved = next(t for t, s in shown if t >= onset and s != "X")
            waits.append(moved - onset)
        assert len(waits) >= 3, waits
        print("frame period %.1f ms; words' first shapes shown %s ms after their sound reached "
              "the device (allowed: %.1f ms); shapes drawn: %s" % (
                  1000 * period, [round(1000 * w) for w in waits], 1000 * latency,
                  "".join(sorted({s for _, s in shown}))))


def only_hello():
    return re.compile(rb"Hello world!\n")


DEVICES = r'Capture devices: "System audio capture device"; pick one with --mic-device NAME'

# name, audio driver, extra environment, arguments, the reason on stderr (a regular expression).
FAILURES = [
    ("no capture device", "alsa", {}, ["--mic"],
     r"no capture device: SDL's alsa audio driver lists none\. Capture devices: none; connect a "
     r"microphone, or pick another audio driver with SDL_AUDIODRIVER"),
    ("unknown device", "disk", {}, ["--mic-device", "Nobody's Mic"],
     r"no capture device named \"Nobody's Mic\": SDL lists no such device\. " + DEVICES),
    ("device that cannot be opened", "disk", {"SDL_DISKAUDIOFILEIN": "/nonexistent/voice.raw"},
     ["--mic"],
     r"cannot open the default capture device: Couldn't open /nonexistent/voice\.raw\. " +
     DEVICES),
    ("named device that cannot be opened", "disk",
     {"SDL_DISKAUDIOFILEIN": "/nonexistent/voice.raw"},
     ["--mic-device", "System audio capture device"],
     r"cannot open the capture device \"System audio capture device\": Couldn't open "
     r"/nonexistent/voice\.raw\. " + DEVICES),
]


def failure_test(name, driver, env, argv, reason):
    def test():
        with h.Scratch() as scratch:
            P = h.Program(BINARY, ROOT, scratch, display=X.display, audio=driver, env=env,
                          args=argv)
            try:
                status = P.wait()
            finally:
                P.close()
            h.assert_no_sanitizer_report(P)
            assert status == 1, "status %s, output %r" % (status, P.stdout())
            assert P.stdout() == b"Hello world!\n", P.stdout()
            lines = [l for l in P.stderr().splitlines() if l.startswith("figure:")]
            assert len(lines) == 1, "stderr %r" % P.stderr()
            assert re.fullmatch("figure: " + reason, lines[0]), "stderr %r, wanted %r" % (
                lines[0], reason)

    test.__name__ = "fails_" + name.replace(" ", "_")
    return test


# audio driver, status, stdout, the reason on stderr (a regular expression) or None.
LISTS = [
    ("disk", 0, b"output: System audio output device\ncapture: System audio capture device\n",
     None),
    ("alsa", 0, b"", None),
    ("pulseaudio", 1, b"", r"figure: cannot start SDL's audio: .+\. Set SDL_AUDIODRIVER to a "
     r"driver that works here, such as pulseaudio or alsa"),
]


def test_list_devices_without_a_window():
    for driver, expected, out, reason in LISTS:
        with h.Scratch() as scratch:
            # No display at all: listing must not need one.
            P = h.Program(BINARY, ROOT, scratch, audio=driver, args=["--list-devices"],
                          env={"SDL_VIDEODRIVER": "x11"})
            try:
                status = P.wait()
            finally:
                P.close()
            h.assert_no_sanitizer_report(P)
            assert status == expected, "%s: status %s" % (driver, status)
            assert P.stdout() == out, "%s: %r" % (driver, P.stdout())
            lines = [l for l in P.stderr().splitlines() if l.startswith("figure:")]
            if reason:
                assert len(lines) == 1 and re.fullmatch(reason, lines[0]), P.stderr()
            else:
                assert not lines, P.stderr()


def test_background_without_the_microphone():
    for argv, colour in (([], h.GREY), (["--background", "00ff00"], (0, 255, 0))):
        with h.Scratch() as scratch:
            P = h.Program(BINARY, ROOT, scratch, display=X.display, args=argv)
            try:
                P.run_for(1.0)
                shot = P.screenshot()
                P.terminate()
                status = P.wait()
            finally:
                P.close()
            h.assert_no_sanitizer_report(P)
            assert status == 0, "%s: status %s, stderr %r" % (argv, status, P.stderr()[-2000:])
            for x, y in ((2, 2), (1277, 2), (2, 717), (1277, 717)):
                assert shot.px(x, y) == colour, "%s: pixel (%d, %d) is %s" % (
                    argv, x, y, shot.px(x, y))


def test_device_that_delivers_only_zeros_is_named_once():
    # The dummy driver's capture device delivers nothing but zeros.
    with h.Scratch() as scratch:
        P = h.Program(BINARY, ROOT, scratch, display=X.display, audio="dummy", args=["--mic"])
        try:
            P.find_window()
            h.wait_until(lambda: "figure:" in P.stderr(), 30, "the line about zeros")
            P.run_for(1.5)
            assert P.running(), "the program ended after the line about zeros"
            P.terminate()
            assert P.wait() == 0
        finally:
            P.close()
        h.assert_no_sanitizer_report(P)
        lines = [l for l in P.stderr().splitlines() if l.startswith("figure:")]
        assert lines == ["figure: the default capture device has delivered only silence (exact "
                         "zeros) for five seconds: it may be the wrong input. See the devices "
                         "with --list-devices and pick one with --mic-device NAME"], lines
        elapsed = P.ended - P.started
        assert elapsed >= 5, "the line came after %.1f s" % elapsed
        _, numbers = h.frame_numbers(P.stdout())
        assert set(numbers) == {0}, set(numbers)


if __name__ == "__main__":
    group = REST[0] if REST else "live"
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        if group == "live":
            tests = [test_mouth_follows_the_microphone_within_two_frames,
                     test_shapes_follow_the_microphone_within_two_frames]
        elif group == "failures":
            tests = [failure_test(*case) for case in FAILURES]
        else:
            tests = [test_list_devices_without_a_window, test_background_without_the_microphone,
                     test_device_that_delivers_only_zeros_is_named_once]
        h.run_tests(tests)
