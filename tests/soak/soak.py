"""Soak run of the real program: a hundred thousand frames of random input in minutes.

The preloaded shim (tests/shim/shim.cpp) stands in for the program's clock: it runs a fake clock
that starts just below the 32-bit tick wrap, makes a frame very long now and then, pushes random
keys (the digits among them, with the default figure's expressions in place), buttons and pointer
motion, and quits after a fixed number of frames. It checks the
program's promises at every frame and ends the run at the first broken one: one SDL_Delay(32) per
frame, the whole clip queued exactly once, the playback position 500 during the first frame and
never moving backward after the first clock step, and no read past the clip's last byte (the
shim moves the clip in front of a page that cannot be read). This script checks the exit status,
that every frame printed one number from 0 to 255, and, in a plain build, that memory stays flat:
the heap in use over the first and last frames, and the resident size at the tenth and the last
frame.

usage: soak.py <figure binary> <shim.so> <repository root> [--frames N] [--seed S]
               [--clip normal|short] [--jump-at FRAME] [--no-heap] [--valgrind SUPPRESSIONS]
               [--timeout SECONDS]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402

# The heap may grow by a little between the two windows: with the default seed the libraries
# allocate 3312 bytes once, near frame 770, and keep them (the same after 1000 or 20000 frames).
# The per-frame work itself allocates nothing, so anything that grows with the number of frames
# or of input events soon exceeds this.
HEAP_SLACK = 4096
RSS_SLACK = 1 << 20


def short_clip(path):
    """250 values at 22050 Hz, 500 bytes: the position starts at 500, already at the end, so it
    never advances and every frame's byte lies just past the clip's last one."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(bytes((i * 37) & 0xFF for i in range(500)))


def clip_bytes(path):
    with wave.open(path, "rb") as w:
        return w.getnframes() * w.getnchannels() * w.getsampwidth()


def read_log(path):
    events = {}
    with open(path) as f:
        for line in f:
            word, *values = line.split()
            events.setdefault(word, []).append([int(v) for v in values])
    return events


def check_heap(samples, frames):
    """The most heap in use over the last frames may exceed the most over the early window by the
    slack at most. Taking the most of each window steps over the libraries' passing dips."""
    assert frames >= 800, "the heap check needs at least 800 frames"
    early = [b for f, b in samples if f < 600]
    late = [b for f, b in samples if f >= 600]
    assert len(early) == 100 and len(late) == 100 and samples[-1][0] == frames, (
        "heap samples missing: %d early, %d late" % (len(early), len(late)))
    grew = max(late) - max(early)
    print("heap in use: %d bytes early, %d at the end, grew %d" % (max(early), max(late), grew))
    assert grew <= HEAP_SLACK, "heap in use grew by %d bytes over %d frames" % (grew, frames)


def check_rss(samples, frames):
    (first, early), (last, late) = samples
    assert (first, last) == (frames // 10, frames), samples
    print("resident: %d KiB at frame %d, %d KiB at frame %d" % (early >> 10, first, late >> 10,
                                                                last))
    assert abs(late - early) <= RSS_SLACK, "resident size moved by %d bytes from frame %d to %d" % (
        late - early, first, last)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("shim")
    parser.add_argument("root")
    parser.add_argument("--frames", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--clip", choices=("normal", "short"), default="normal")
    parser.add_argument("--jump-at", type=int, default=-1,
                        help="make this frame 100 s long, past the end of the clip")
    parser.add_argument("--draw-every", type=int, default=1, metavar="N",
                        help="let SDL draw the sprites of every Nth frame only, to save time")
    parser.add_argument("--no-heap", action="store_true",
                        help="skip the memory checks (the address sanitizer owns malloc)")
    parser.add_argument("--valgrind", metavar="SUPPRESSIONS",
                        help="run under valgrind memcheck with these suppressions")
    parser.add_argument("--timeout", type=float, default=600)
    a = parser.parse_args()

    with h.Scratch("figure-soak-") as scratch:
        os.makedirs(scratch.join("resources"))
        for name in ("body.bmp", "head.bmp", "arm.bmp", "audio.wav"):
            shutil.copy(os.path.join(a.root, "resources", name), scratch.join("resources"))
        shutil.copytree(os.path.join(a.root, "resources", "expressions"),
                        scratch.join("resources", "expressions"))
        clip = scratch.join("resources", "audio.wav")
        if a.clip == "short":
            short_clip(clip)
        shimlog = scratch.join("shim.log")
        env = h.shim_environment(a.shim, frames=a.frames, seed=a.seed, jumpat=a.jump_at,
                                 log=shimlog, drawevery=a.draw_every, check=1, clipbytes=clip_bytes(clip),
                                 symbols=h.symbol_offsets(a.binary, ["window", "points"]))
        command = [os.path.abspath(a.binary)]
        vglog = scratch.join("valgrind.log")
        if a.valgrind:
            # Errors in the libraries are suppressed by the file; whatever is left fails the run.
            # Definite leaks count too: the program never frees the libraries' state, but all of
            # it stays reachable through their globals.
            command = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                       "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                       "--track-origins=yes", "--num-callers=30",
                       "--suppressions=" + os.path.abspath(a.valgrind), "--log-file=" + vglog
                       ] + command
        started = time.monotonic()
        with open(scratch.join("stdout"), "wb") as out, open(scratch.join("stderr"), "wb") as err:
            proc = subprocess.Popen(command, cwd=scratch.path, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err)
            try:
                status = proc.wait(a.timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise AssertionError("the program did not end within %.0f s" % a.timeout)
        took = time.monotonic() - started
        out = open(scratch.join("stdout"), "rb").read()
        err = open(scratch.join("stderr"), "rb").read().decode(errors="replace")
        for mark in h.SANITIZER_MARKS:
            assert mark not in err, "sanitizer report on stderr:\n" + err[-6000:]
        if a.valgrind:
            log = open(vglog).read()
            for mark in ("Invalid read", "Invalid write", "uninitialised", "Invalid free",
                         "Mismatched free", "overlap", "definitely lost in loss record"):
                assert mark not in log, "valgrind found %r:\n%s" % (mark, log[-8000:])
            assert status != 99, "valgrind reported errors:\n" + log[-8000:]
        assert status != -11, "the program crashed (SIGSEGV): a read past the clip's end ends " \
            "the run so; stderr:\n" + err[-4000:]
        assert status == 0, "exit status %d; stderr:\n%s" % (status, err[-4000:])
        _, numbers = h.frame_numbers(out)
        assert len(numbers) == a.frames, "%d frame lines, expected %d" % (len(numbers), a.frames)
        if a.clip == "short":
            assert set(numbers) == {0}, "bytes printed from past a 500-byte clip: %s" % sorted(
                set(numbers))
        events = read_log(shimlog)
        assert "quit" in events, "the shim never asked the program to quit"
        assert "wrap" in events, "the fake clock never crossed the 32-bit wrap"
        if a.frames >= 100:
            # A wrong symbol address would aim at garbage rather than at the figure.
            _, x, y = events["shoulder"][0]
            assert 0 <= x < 1280 and 0 <= y < 720, "shoulder aimed at (%d, %d)" % (x, y)
        if a.frames >= 1000 or 0 < a.jump_at <= a.frames:
            assert "jump" in events, "no long frame in %d frames" % a.frames
        print("%d frames in %.1f s with the %s clip; wrap at frame %s; %d long frames; "
              "distinct bytes printed %d" % (a.frames, took, a.clip, events["wrap"][0][0],
                                             len(events.get("jump", [])), len(set(numbers))))
        if not a.no_heap and not a.valgrind:
            check_heap(events.get("heap", []), a.frames)
            check_rss(events["rss"], a.frames)


if __name__ == "__main__":
    main()
