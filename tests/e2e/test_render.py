"""Renders to video files, read back with FFmpeg's own tools: the streams, size, rate and length
of each format, alpha where the background is transparent, the mouth and the sound in step, the
bad requests and failures (each leaving no file), Ctrl-C, and a render's draw calls against the
window's for the same clock (the record's shim).

usage: test_render.py <figure> <repository root> formats|sync|failures|drawcalls [shim.so]"""
import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

import harness as h

BINARY, ROOT, GROUP = h.args()
FPS = 30
RATE = 22050
# The sanitizer build draws and encodes several times slower.
DEADLINE = 600


def render(scratch, *args, env=None, timeout=DEADLINE):
    """Runs a render in the scratch folder; returns the finished process."""
    done = subprocess.run([BINARY, "--resources", os.path.join(ROOT, "resources")] + list(args),
                          cwd=scratch.path, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    err = done.stderr.decode(errors="replace")
    for mark in h.SANITIZER_MARKS:
        assert mark not in err, "sanitizer report on stderr:\n" + err[-4000:]
    return done


def rendered(scratch, name, *args):
    """Renders `name` and checks the run: status 0, nothing on stdout, the summary line."""
    done = render(scratch, "--render", name, *args)
    what = "%s: status %d, stderr %r" % (name, done.returncode, done.stderr[-600:])
    assert done.returncode == 0, what
    assert done.stdout == b"", "a render printed %r" % done.stdout[:200]
    line = done.stderr.decode().strip().splitlines()[-1]
    assert line.startswith("figure: ") and " frames, " in line and "x real time" in line, what
    return scratch.join(name)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams",
                          "-show_format", "-of", "json", path], stdout=subprocess.PIPE,
                         check=True, timeout=300).stdout
    return json.loads(out)


def rgba_frame(path, seconds, vp9=False):
    """One decoded frame as RGBA bytes; VP9 through libvpx, whose decoder keeps the alpha."""
    decoder = ["-c:v", "libvpx-vp9"] if vp9 else []
    return subprocess.run(["ffmpeg", "-v", "error"] + decoder +
                          ["-i", path, "-ss", str(seconds), "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgba", "-"], stdout=subprocess.PIPE, check=True,
                          timeout=300).stdout


def files(scratch):
    return sorted(os.listdir(scratch.path))


# --- formats ----------------------------------------------------------------------------------

FORMATS = [
    # name, background, video codec, pixel formats that may come back, audio codec, alpha
    ("plain.mp4", "7D7D7D", "h264", ("yuv420p",), "aac", False),
    ("plain.webm", "00FF00", "vp9", ("yuv420p",), "opus", False),
    ("alpha.webm", "transparent", "vp9", ("yuv420p",), "opus", True),
    ("plain.mov", "7D7D7D", "prores", ("yuv444p10le", "yuv444p12le"), "pcm_s16le", False),
    ("alpha.mov", "transparent", "prores", ("yuva444p10le", "yuva444p12le"), "pcm_s16le", True),
]


def test_formats():
    """Each format: its streams, 1280 x 720 at 30 frames a second, the length asked for, BT.709
    tags,
    48 kHz mono sound as long as the video, and alpha 0 behind the figure where transparent."""
    with h.Scratch() as scratch:
        for name, background, video, pixels, audio, alpha in FORMATS:
            path = rendered(scratch, name, "--seconds", "1.5", "--background", background)
            info = probe(path)
            streams = {s["codec_type"]: s for s in info["streams"]}
            what = "%s: %s" % (name, json.dumps(info["streams"])[:1500])
            v, a = streams["video"], streams["audio"]
            assert len(info["streams"]) == 2, what
            assert (v["codec_name"], v["width"], v["height"]) == (video, 1280, 720), what
            assert v["pix_fmt"] in pixels, what
            assert v["r_frame_rate"] == "30/1" and int(v["nb_read_frames"]) == 45, what
            if video != "prores":  # ffprobe reads no colour tags from ProRes in .mov
                assert v.get("color_primaries") == v.get("color_space") == "bt709", what
            assert (a["codec_name"], int(a["sample_rate"]), a["channels"]) == (audio, 48000, 1), what
            assert abs(float(info["format"]["duration"]) - 1.5) < 0.05, what
            if name.endswith(".webm"):
                assert v.get("tags", {}).get("alpha_mode") == ("1" if alpha else None), what
            frame = rgba_frame(path, 1.0, vp9=name.endswith(".webm"))
            corner = tuple(frame[:4])
            if alpha:
                assert corner[3] == 0, "%s: corner %r" % (name, corner)
                opaque = frame[3::4].count(255)
                assert 20000 < opaque < 200000, "%s: %d opaque pixels" % (name, opaque)
            else:
                want = tuple(bytes.fromhex(background)) + (255,)
                assert all(abs(c - w) <= 3 for c, w in zip(corner, want)), (name, corner, want)
        assert files(scratch) == sorted(f[0] for f in FORMATS), files(scratch)


def test_renderer_on_its_own():
    """figure-render, which `figure --render` starts, takes the video file as a lone word or after
    --render, says that it is GPL-licensed, and refuses a start without a video file."""
    renderer = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "figure-render")
    resources = ["--resources", os.path.join(ROOT, "resources")]
    with h.Scratch() as scratch:
        for name, args in (("lone.webm", ["lone.webm", "--seconds", "0.5"]),
                           ("named.mov", ["--render", "named.mov", "--seconds=0.5"])):
            done = subprocess.run([renderer] + args + resources, cwd=scratch.path,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=DEADLINE)
            assert done.returncode == 0 and done.stdout == b"", (args, done.stderr[-600:])
            frames = probe(scratch.join(name))["streams"][0]["nb_read_frames"]
            assert int(frames) == 15, (name, frames)
        done = subprocess.run([renderer, "--version"], stdout=subprocess.PIPE, check=True,
                              timeout=60)
        assert done.stdout.startswith(b"figure-render ") and b"GNU General Public License" in \
            done.stdout, done.stdout
        done = subprocess.run([renderer] + resources, cwd=scratch.path, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        assert done.returncode == 2 and b"figure-render writes a video file" in done.stderr, \
            done.stderr
        assert files(scratch) == ["lone.webm", "named.mov"], files(scratch)


def test_edges_keep_their_colour():
    """Blending leaves the edges' colours premultiplied by their alpha: unless they are taken
    back, the half-transparent rim of every sprite comes out darker than the sprite."""
    with h.Scratch() as scratch:
        path = rendered(scratch, "edges.mov", "--seconds", "0.5", "--background", "transparent")
        frame = rgba_frame(path, 0.3)
        rim, solid = [], []
        for i in range(0, len(frame), 4):
            a = frame[i + 3]
            if 48 <= a <= 208:
                rim.append(max(frame[i:i + 3]))
            elif a == 255:
                solid.append(max(frame[i:i + 3]))
        assert len(rim) > 200, "only %d half-transparent pixels" % len(rim)
        # Straight colours: the rim is as bright as the sprites; premultiplied, about half.
        ratio = (sum(rim) / len(rim)) / (sum(solid) / len(solid))
        assert ratio > 0.8, "the rim is %.2f times as bright as the sprites" % ratio


def test_progress_on_a_terminal():
    """On a terminal, a bar with percent, frames and time left, redrawn in place, then the
    summary line; elsewhere the summary line alone (the other tests)."""
    import pty
    with h.Scratch() as scratch:
        main, side = pty.openpty()
        program = subprocess.Popen([BINARY, "--resources", os.path.join(ROOT, "resources"),
                                    "--render", "bar.mp4", "--seconds", "4"], cwd=scratch.path,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=side)
        os.close(side)
        text = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # the other side closed
                break
            if not chunk:
                break
            text += chunk
        os.close(main)
        out = program.stdout.read()
        assert program.wait(DEADLINE) == 0, text[-600:]
        assert out == b"", out[:200]
        bars = re.findall(rb"\r\[[#-]{30}\] +(\d+)%  (\d+)/120 frames  \d+:\d\d left ", text)
        assert bars, text[:600]
        assert [int(b[1]) for b in bars] == sorted(int(b[1]) for b in bars), bars
        assert re.search(rb"\r\x1b\[Kfigure: 120 frames, 4.00 s of video, in [0-9.]+ s: "
                         rb"[0-9.]+ x real time, bar.mp4\r?\n$", text), text[-300:]


# --- sync ---------------------------------------------------------------------------------------

def tone_clip(path, silence, tone):
    """Silence, then a loud tone that is loud from its first value, then silence again."""
    values = [0] * int(silence * RATE)
    values += [int(20000 * math.cos(2 * math.pi * 440 * k / RATE)) for k in range(int(tone * RATE))]
    values += [0] * int(0.5 * RATE)
    with open(path, "wb") as f:
        f.write(h.wav(1, 1, 16, struct.pack("<%dh" % len(values), *values)))
    return silence


def mouths_open(path):
    """Per decoded frame: whether the mouth is open. The face is the only near-black in a frame:
    eyes and eyebrows about 600 pixels, an open mouth at this loudness 40 x 50 more."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "gray", "-"], stdout=subprocess.PIPE, check=True, timeout=300).stdout
    dark = bytes(1 if v < 40 else 0 for v in range(256))
    size = 1280 * 720
    counts = [raw[i:i + size].translate(dark).count(1) for i in range(0, len(raw), size)]
    return [c > 1300 for c in counts], counts


def sound(path):
    """The decoded sound, 48 kHz mono values."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar",
                          "48000", "-"], stdout=subprocess.PIPE, check=True, timeout=300).stdout
    return struct.unpack("<%dh" % (len(raw) // 2), raw)


def sound_onset(path):
    """The time of the first loud value of the decoded sound, in seconds."""
    first = next(i for i, v in enumerate(sound(path)) if abs(v) > 5000)
    return first / 48000


def test_mouth_and_sound_in_step():
    """A tone after a second of silence: every frame before it shows the mouth shut, the frame at
    its start and those after show it open, and the decoded sound starts within a frame of that
    frame's time, in every format (AAC's and Opus's priming left to the muxers)."""
    with h.Scratch() as scratch:
        start = tone_clip(scratch.join("tone.wav"), 1.0, 1.0)
        first = round(start * FPS)  # frame 30 is drawn for the clock at 1000 ms
        for name in ("sync.mp4", "sync.webm", "sync.mov"):
            path = rendered(scratch, name, "--voice", scratch.join("tone.wav"))
            opened, counts = mouths_open(path)
            what = "%s: dark pixels per frame %r" % (name, counts)
            assert len(opened) == 75, what  # 2.5 s of clip
            assert not any(opened[:first]), what
            assert all(opened[first:first + 25]), what
            onset = sound_onset(path)
            assert abs(onset - first / FPS) <= 1 / FPS, "%s: sound starts at %.4f s, mouth at " \
                "%.4f s" % (name, onset, first / FPS)
        # Longer than the clip: the figure goes on, silent, with its mouth shut.
        path = rendered(scratch, "longer.mov", "--voice", scratch.join("tone.wav"),
                        "--seconds", "4")
        opened, counts = mouths_open(path)
        values = sound(path)
        assert len(opened) == 120 and not any(opened[80:]), counts
        assert len(values) == 4 * 48000 and max(map(abs, values[int(2.1 * 48000):])) == 0
        assert max(map(abs, values[48000:2 * 48000])) > 15000


# --- failures -----------------------------------------------------------------------------------

def test_bad_requests():
    """Usage errors: status 2, one reason, nothing written."""
    cases = [
        (["--render", "out.avi"], b".mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mov"),
        (["--render", "out"], b".mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mov"),
        (["--render", "out.mp4", "--background", "transparent"], b"H.264 has no alpha"),
        (["--render", "out.mp4", "--seconds", "0"], b"--seconds takes"),
        (["--render", "out.mp4", "--seconds", "1e9"], b"--seconds takes"),
        (["--seconds", "2"], b"--seconds sets the length of a render"),
        (["--render", "out.webm", "--mic"], b"--mic does not go with --render"),
    ]
    with h.Scratch() as scratch:
        for args, reason in cases:
            done = render(scratch, *args, timeout=60)
            what = "%s: status %d, stderr %r" % (args, done.returncode, done.stderr)
            assert done.returncode == 2, what
            assert done.stderr.startswith(b"figure: ") and reason in done.stderr, what
            assert done.stdout == b"", what
            assert files(scratch) == [], what + " left %r" % files(scratch)
    # A window program without figure-render beside it says what to install.
    with h.Scratch() as scratch:
        os.makedirs(scratch.join("bin"))
        alone = scratch.join("bin", "figure")
        shutil.copy(BINARY, alone)
        done = subprocess.run([alone, "--render", "out.mp4"], cwd=scratch.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        assert done.returncode == 2 and done.stderr.count(b"\n") == 1, done.stderr
        assert b"install the figure-render package" in done.stderr, done.stderr
        assert files(scratch) == ["bin"], files(scratch)


def test_failures_leave_no_file():
    """A render that cannot be written ends with status 1, one line saying why, and no file: a
    folder that does not exist, a clip that cannot be read, a disk that fills up halfway."""

    def full_disk():
        # Writes past 200 kB fail with EFBIG rather than killing the process.
        import resource
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (200000, 200000))

    cases = [
        (["--render", "missing/out.mp4"], None, b"cannot render missing/out.mp4: create"),
        (["--render", "out.mov", "--voice", "nothing.wav"], None,
         b"cannot load the voice clip nothing.wav"),
        (["--render", "out.mov", "--seconds", "5"], full_disk, b"cannot render out.mov: write"),
    ]
    with h.Scratch() as scratch:
        for args, limit, reason in cases:
            done = subprocess.run([BINARY, "--resources", os.path.join(ROOT, "resources")] + args,
                                  cwd=scratch.path, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  preexec_fn=limit, timeout=DEADLINE)
            what = "%s: status %d, stderr %r" % (args, done.returncode, done.stderr[-600:])
            assert done.returncode == 1, what
            assert reason in done.stderr and done.stderr.count(b"\n") == 1, what
            assert files(scratch) == [], what + " left %r" % files(scratch)


def test_ctrl_c_leaves_a_shorter_playable_file():
    with h.Scratch() as scratch:
        program = subprocess.Popen([BINARY, "--resources", os.path.join(ROOT, "resources"),
                                    "--render", "long.mp4", "--seconds", "600"],
                                   cwd=scratch.path, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # Wait for the file being written, then for some frames in it.
            h.wait_until(lambda: files(scratch), 120, "the render to start writing")
            h.wait_until(lambda: os.path.getsize(scratch.join(files(scratch)[0])) > 100000,
                         120, "the render to write frames")
            program.send_signal(signal.SIGINT)
            out, err = program.communicate(timeout=120)
        finally:
            program.kill()
            program.wait()
        what = "status %d, stderr %r" % (program.returncode, err[-600:])
        assert program.returncode == 130, what
        assert b"figure: interrupted: " in err, what
        assert files(scratch) == ["long.mp4"], what + " left %r" % files(scratch)
        info = probe(scratch.join("long.mp4"))
        seconds = float(info["format"]["duration"])
        assert 0 < seconds < 600, seconds
        frames = int(info["streams"][0]["nb_read_frames"])
        assert abs(frames / FPS - seconds) < 0.1, (frames, seconds)


# --- draw calls ---------------------------------------------------------------------------------

DRAWS = ("colour ", "clear", "copy ", "fill ", "present")


def draw_calls(record):
    """The record's drawing calls, a list per frame (each ending with its present)."""
    frames, frame = [], []
    for line in open(record).read().splitlines():
        if line.startswith(DRAWS):
            frame.append(line)
            if line == "present":
                frames.append(frame)
                frame = []
    return frames


def test_draw_calls_equal_the_windows():
    """The window on a clock whose frames last 33, 33 and 34 ms in turn, that is frame k at
    k x 1000 / 30 ms, draws exactly what the render draws, call for call."""
    shim, frames = GROUP[1], 120
    with h.Scratch() as scratch:
        script = scratch.join("thirty.script")
        with open(script, "w") as f:
            f.write("# frames %d\n" % (frames + 2))
            for k in range(1, frames + 2):
                f.write("%d long %d\n" % (k, 2 if k % 3 == 0 else 1))
        window = scratch.join("window.record")
        env = h.shim_environment(shim, frames=frames + 2, script=script, record=window,
                                 log=scratch.join("window.log"))
        subprocess.run([BINARY], cwd=ROOT, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True, timeout=DEADLINE)
        env = h.shim_environment(shim, record=scratch.join("render.record"),
                                 log=scratch.join("render.log"))
        done = subprocess.run([BINARY, "--render", scratch.join("out.mov"), "--seconds",
                               str(frames / FPS)], cwd=ROOT, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=DEADLINE)
        assert done.returncode == 0, done.stderr[-600:]
        drawn, wanted = draw_calls(scratch.join("render.record")), draw_calls(window)[:frames]
        assert len(drawn) == frames, len(drawn)
        for k, (got, want) in enumerate(zip(drawn, wanted)):
            assert got == want, "frame %d differs:\nrender %r\nwindow %r" % (k, got, want)
        # The clip's sound is in the mouth: shut in some frames, open in others.
        heights = {int(c.split(",")[3]) for f in drawn for c in f
                   if c.startswith("fill ") and c.split(",")[2] == "40"}
        assert 0 in heights and max(heights) > 0, heights

if __name__ == "__main__":
    group = GROUP[0] if GROUP else ""
    tests = {
        "formats": [test_formats, test_renderer_on_its_own, test_edges_keep_their_colour,
                    test_progress_on_a_terminal],
        "sync": [test_mouth_and_sound_in_step],
        "failures": [test_bad_requests, test_failures_leave_no_file,
                     test_ctrl_c_leaves_a_shorter_playable_file],
        "drawcalls": [test_draw_calls_equal_the_windows],
    }
    if group not in tests:
        sys.exit(__doc__)
    h.run_tests(tests[group])
