#!/usr/bin/python3
"""How well `figure --cues` finds the mouth shapes: its cues against the corpus' truth.

Usage: evaluate.py BUILD CORPUS   (after corpus.py BUILD CORPUS)
At 100 steps a second a step agrees when its cue equals the truth's shape within +-33 ms. Printed
per group of voices and recording, and overall: agreement on the nine shapes, on five classes
(closed A / open C D / rounded E F / teeth and tongue B G H / rest X) and on speech against rest;
beside them the amplitude rule (the mouth open as far as the voice is loud) as the baseline; and
the speed of --cues in times real time on a minute of speech.
"""
import json
import os
import subprocess
import sys
import time
import wave

import numpy as np

LETTERS = "ABCDEFGHX"
CLASSES = {"A": 0, "C": 1, "D": 1, "E": 2, "F": 2, "B": 3, "G": 3, "H": 3, "X": 4}
TOLERANCE = 3  # steps: +-33 ms, a frame at 30 a second


def cues(figure, wav):
    out = subprocess.run([figure, "--cues", "--voice", wav], check=True, capture_output=True,
                         text=True).stdout
    return [(float(t), s) for t, s in (line.split("\t") for line in out.splitlines())]


def steps(cuelist, count):
    """The cue of each 10 ms step."""
    out = np.full(count, "X")
    for i, (start, shape) in enumerate(cuelist):
        end = cuelist[i + 1][0] if i + 1 < len(cuelist) else count / 100
        out[int(round(start * 100)):int(round(end * 100))] = shape
    return out


def amplitude(wav, count):
    """The amplitude rule as shapes: the open rectangle's height from the peak of the 50 values
    at each step (factor = peak / 6000, 15 pixels at 1), under 1 pixel X, under 5 B, under 10 C,
    else D."""
    with wave.open(wav) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, channels)
    mono = data.astype(np.int64).sum(1) // channels
    out = []
    for i in range(count):
        at = min(i * rate // 100 + rate // 200, len(mono))
        peak = np.abs(mono[max(at - 50, 0):at]).max() if at > 0 else 0
        pixels = peak / 6000 * 15
        out.append("X" if pixels < 1 else "B" if pixels < 5 else "C" if pixels < 10 else "D")
    return np.array(out)


def agree(guess, truth, same):
    ok = np.zeros(len(truth), dtype=bool)
    g = np.array([same(c) for c in guess])
    for d in range(-TOLERANCE, TOLERANCE + 1):
        t = np.array([same(c) for c in np.roll(truth, d)])
        if d > 0:
            t[:d] = same(truth[0])
        elif d < 0:
            t[d:] = same(truth[-1])
        ok |= g == t
    return ok


MEASURES = [("nine", lambda c: c), ("five", lambda c: CLASSES[c]),
            ("speech", lambda c: c == "X")]


def main():
    build, corpus = sys.argv[1], sys.argv[2]
    figure = os.path.join(build, "figure")
    with open(os.path.join(corpus, "items.json")) as f:
        items = [i for i in json.load(f) if i["group"] != "train"]
    tally = {}  # (group, row) -> measure -> [ours, baseline] lists of agreeing steps
    for item in items:
        truth = np.array(list(item["truth"]))
        ours = steps(cues(figure, item["wav"]), len(truth))
        base = amplitude(item["wav"], len(truth))
        festival = item["voice"] in ("kal", "slt", "dita", "krb", "ph", "machac", "nsh")
        engine = "festival" if festival else "espeak-ng"
        rows = ["all", f"{engine} {item['language']}", item["recording"],
                f"voice {item['voice']}"]
        for row in rows:
            t = tally.setdefault((item["group"], row), {m: [[], []] for m, _ in MEASURES})
            for name, same in MEASURES:
                t[name][0].append(agree(ours, truth, same))
                t[name][1].append(agree(base, truth, same))
    print("| voices | items | nine shapes | five classes | speech/rest "
          "| amplitude rule: nine / five / speech |")
    print("|---|---|---|---|---|---|")
    for (group, row), t in sorted(tally.items(), key=lambda kv: (kv[0][0], kv[0][1] != "all")):
        cell = lambda m, k: np.concatenate(t[m][k]).mean() * 100
        print(f"| {group}: {row} | {len(t['nine'][0])} | {cell('nine', 0):.1f} % "
              f"| {cell('five', 0):.1f} % | {cell('speech', 0):.1f} % "
              f"| {cell('nine', 1):.1f} / {cell('five', 1):.1f} / {cell('speech', 1):.1f} % |")
    for group in ("seen", "unseen"):
        voices = {row: np.concatenate(t["nine"][0]).mean() * 100 for (g, row), t in tally.items()
                  if g == group and row.startswith("voice ")}
        worst = min(voices, key=voices.get)
        print(f"\n{group}: the worst voice is {worst[6:]}, {voices[worst]:.1f} % on nine shapes")
    # The speed: --cues over a minute of the corpus' speech, start-up included.
    clips = [i["wav"] for i in items if i["recording"] == "rate1.0"][:40]
    minute = os.path.join(corpus, "minute.wav")
    subprocess.run(["sox"] + clips + ["-r", "22050", minute], check=True)
    seconds = float(subprocess.run(["soxi", "-D", minute], check=True, capture_output=True,
                                   text=True).stdout)
    took = []
    for _ in range(5):
        start = time.perf_counter()
        cues(figure, minute)
        took.append(time.perf_counter() - start)
    print(f"\n--cues on {seconds:.1f} s of speech at 22.05 kHz: {min(took) * 1000:.0f} ms, "
          f"{seconds / min(took):.0f} x real time")


if __name__ == "__main__":
    main()
