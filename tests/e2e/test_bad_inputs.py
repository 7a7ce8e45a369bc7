"""Broken, odd and missing assets and devices: the program either ends at start-up with status 1
or runs normally, and never crashes. Each case runs in its own folder holding a copy of the good
resources with one file replaced. The cases are grouped (images, clips, devices); the group is
the third argument."""
import os
import re
import struct

import harness as h

BINARY, ROOT, GROUPS = h.args()

ONLY_HELLO = re.compile(rb"Hello world!\n")
INIT_FAILED = re.compile(rb"Hello world!\nCouldn't initialize SDL: [^\n]+\n")


def real(name):
    with open(os.path.join(ROOT, "resources", name), "rb") as f:
        return f.read()


TEXT = b"This is not an image and not a sound, just a line of text.\n" * 20
MISSING = None
STEREO = struct.pack("<hh", 0x0A0B, 0x0C0D)
FLOAT = struct.pack("<f", 0.25)
PNG = h.png(128, 128, [bytes(range(256)) * 2] * 128)


def asan_may_return_null():
    # The loader asks for ~30 GB and copes with a null answer; AddressSanitizer aborts on such a
    # request unless told to return null like the real allocator.
    options = os.environ.get("ASAN_OPTIONS", "")
    return {"ASAN_OPTIONS": (options + ":" if options else "") + "allocator_may_return_null=1"}


def fails(stderr, stdout=ONLY_HELLO):
    """Status 1, stdout matching `stdout` and one stderr line matching `stderr`, which starts
    with what failed and ends with what to do."""
    return (stdout, re.compile(("figure: " + stderr + r"\n").encode()))


OPEN_IMAGE = r"cannot open the image resources/{0}: No such file or directory\. " + \
    r"Run the program from the folder that holds resources/, or pass --resources DIR"
READ_IMAGE = r"cannot read the image resources/{0}: [^\n]+\. Run the program from the folder " + \
    r"that holds resources/, or pass --resources DIR"
BAD_PNG = r"cannot read the image resources/{0}: {1}\. Export the image again from your " + \
    r"image editor, as PNG"
LOAD_CLIP = r"cannot load the voice clip resources/audio.wav: [^\n]+\. Run the program from " + \
    r"the folder that holds resources/, or pass --resources DIR"
NO_DEVICE = r"cannot open an audio output device: [^\n]+\. Without a sound card, pass --mute " + \
    r"or set SDL_AUDIODRIVER=dummy"
NO_INIT = r"cannot initialise SDL: [^\n]+\. Run it in a desktop session \(check DISPLAY\); " + \
    r"without a sound card pass --mute or set SDL_AUDIODRIVER=dummy"

# name, file replaced (in resources/), its new content, expected outcome, extra environment.
# Outcome fails(...): status 1 with that output and reason; a set: the program runs, quits with
# status 0, and every frame prints a byte of the clip as the program holds it (the set: a clip
# that is not 16-bit mono is converted first) or 0 once the playback position lies outside it.
CASES = {
    "images": [
        ("body missing", "body.bmp", MISSING, fails(OPEN_IMAGE.format("body.bmp")), {}),
        ("head missing", "head.bmp", MISSING, fails(OPEN_IMAGE.format("head.bmp")), {}),
        ("arm missing", "arm.bmp", MISSING, fails(OPEN_IMAGE.format("arm.bmp")), {}),
        ("zero-byte image", "body.bmp", b"", fails(READ_IMAGE.format("body.bmp")), {}),
        ("image header cut short", "head.bmp", lambda: real("head.bmp")[:30],
         fails(READ_IMAGE.format("head.bmp")), {}),
        ("image pixels cut short", "arm.bmp", lambda: real("arm.bmp")[:54 + 1000],
         fails(READ_IMAGE.format("arm.bmp")), {}),
        ("text as an image", "body.bmp", TEXT, fails(READ_IMAGE.format("body.bmp")), {}),
        ("100000 x 100000 header, no pixels", "head.bmp",
         lambda: h.bmp(100000, 100000, with_pixels=False),
         fails(READ_IMAGE.format("head.bmp")), asan_may_return_null()),
        ("20000 x 2, too wide for a texture", "arm.bmp", lambda: h.bmp(20000, 2),
         fails(r"cannot make a texture of the 20000 x 2 image resources/arm.bmp: [^\n]+\. "
               r"Use a smaller BMP image"), {}),
        # A PNG is taken before the BMP of the same name, which stays in the folder.
        ("zero-byte PNG", "body.png", b"", fails(BAD_PNG.format("body.png", "the file is empty")),
         {}),
        ("text as a PNG", "head.png", TEXT, fails(BAD_PNG.format("head.png", "not a PNG")), {}),
        ("BMP named .png", "arm.png", lambda: real("arm.bmp"),
         fails(BAD_PNG.format("arm.png", "not a PNG")), {}),
        ("PNG cut short", "body.png", lambda: PNG[:len(PNG) // 2],
         fails(BAD_PNG.format("body.png", "cut short: it has no end chunk")), {}),
        ("PNG 9000 x 9000, refused before decoding", "head.png", lambda: h.png(9000, 9000, []),
         fails(BAD_PNG.format("head.png", "9000 x 9000 pixels, larger than 8192 on a side")),
         {}),
        ("PNG pixels missing", "arm.png", lambda: h.png(4, 4, []),
         fails(BAD_PNG.format("arm.png", "Corrupt PNG")), {}),
        # Every expression is read at the start, and its parts must have the base figure's sizes.
        ("text as an expression's head", "expressions/sad/head.bmp", TEXT,
         fails(READ_IMAGE.format("expressions/sad/head.bmp")), {}),
        ("an expression's PNG cut short", "expressions/blush/arm.png", lambda: PNG[:100],
         fails(BAD_PNG.format("expressions/blush/arm.png", "cut short: it has no end chunk")), {}),
        ("an expression's head of another size", "expressions/sad/head.bmp",
         lambda: h.bmp(64, 128),
         fails(r"the expression's image resources/expressions/sad/head\.bmp: 64 x 128 pixels "
               r"where the base figure's head is 128 x 128\. Draw an expression's parts at the "
               r"base figure's sizes"), {}),
    ],
    "clips": [
        ("clip missing", "audio.wav", MISSING, fails(LOAD_CLIP), {}),
        ("zero-byte clip", "audio.wav", b"", fails(LOAD_CLIP), {}),
        ("clip header cut short", "audio.wav", lambda: real("audio.wav")[:20], fails(LOAD_CLIP),
         {}),
        ("text as a clip", "audio.wav", TEXT, fails(LOAD_CLIP), {}),
        # (0x9C - 128) << 8 = 0x1C00
        ("8-bit unsigned", "audio.wav", lambda: h.wav(1, 1, 8, b"\x9c" * 44100), {0x00, 0x1C},
         {}),
        # The two channels' mean, 0x0B0C, give or take the rounding of the float mixing.
        ("stereo s16", "audio.wav", lambda: h.wav(1, 2, 16, STEREO * 22050),
         {0x0B, 0x0C, 0x0D}, {}),
        # 0.25 of full scale, 8191 or 8192
        ("32-bit float", "audio.wav", lambda: h.wav(3, 1, 32, FLOAT * 22050), {0x1F, 0xFF, 0x20},
         {}),
        ("100 samples", "audio.wav", lambda: h.wav(1, 1, 16, b"\x2b\x2a" * 100), {0x2A, 0x2B},
         {}),
        ("odd byte length", "audio.wav", lambda: h.wav(1, 1, 16, b"\x2b\x2a" * 22050 + b"\x2b"),
         {0x2A, 0x2B}, {}),
    ],
    "devices": [
        ("no sound card", None, None, fails(NO_DEVICE), {"SDL_AUDIODRIVER": "alsa"}),
        ("no sound server", None, None, fails(NO_INIT, INIT_FAILED),
         {"SDL_AUDIODRIVER": "pulseaudio"}),
        ("no display", None, None, fails(NO_INIT, INIT_FAILED),
         {"SDL_VIDEODRIVER": "x11", "DISPLAY": None}),
    ],
}


def run_case(name, filename, content, expected, env, quit_key):
    with h.Scratch() as scratch:
        scratch.with_resources(ROOT)
        if filename:
            path = scratch.join("resources", filename)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if os.path.exists(path):
                os.remove(path)
            if content is not MISSING:
                content = content() if callable(content) else content
                with open(path, "wb") as f:
                    f.write(content)
        extra = {k: v for k, v in env.items() if v is not None}
        unset = [k for k, v in env.items() if v is None]
        display = None if "DISPLAY" in unset else X.display
        audio = None if "SDL_AUDIODRIVER" in env else "dummy"
        program = h.Program(BINARY, scratch.path, scratch, display=display, audio=audio,
                            env=extra, unset=unset)
        try:
            if isinstance(expected, set):
                program.run_for(1.0)
                assert program.running(), "the program ended on its own"
                if quit_key:
                    status = program.quit_with_escape()
                else:
                    program.terminate()
                    status = program.wait()
            else:
                status = program.wait()
        finally:
            program.close()
        out = program.stdout()
        h.assert_no_sanitizer_report(program)
        if isinstance(expected, set):
            assert status == 0, "status %s, output %r" % (status, out[-200:])
            _, numbers = h.frame_numbers(out)
            strays = set(numbers) - expected - {0}
            assert not strays, "frames printed %s, not bytes of the clip" % sorted(strays)
            # A clip this long is still under the playback position when the frames print.
            if len(content) > 10000:
                assert set(numbers) & expected - {0}, "no frame printed a byte of the clip"
            return
        assert status == 1, "status %s (a negative status is a signal), output %r" % (status, out)
        stdout, stderr = expected
        assert stdout.fullmatch(out), "output %r" % out
        err = program.stderr().encode()
        assert stderr.search(err), "stderr %r does not give the reason %r" % (err, stderr.pattern)
        assert err.count(b"figure: ") == 1, "more than one reason on stderr: %r" % err


def make_test(case, quit_key):
    def test():
        run_case(*case, quit_key)

    test.__name__ = case[0].replace(" ", "_")
    return test


if __name__ == "__main__":
    groups = GROUPS or sorted(CASES)
    tests = [make_test(case, i % 2 == 0) for g in groups for i, case in enumerate(CASES[g])]
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests(tests)
