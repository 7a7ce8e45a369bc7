#!/usr/bin/python3
"""Trains the lip-sync's two networks on the corpus' training items and writes src/lipmodel.h.

Usage: train.py BUILD CORPUS [--keep-live]   (after corpus.py BUILD CORPUS; BUILD holds
bench/lipdata). --keep-live trains the clip networks only and keeps the live one the file has:
the one in the program was trained on the corpus with 60 sentences of each recorded voice, and
holds a voice's shape from its first frame on; the one this corpus gives lets a steady buzz rest
once in its second frame (tests/unit/lipsync_test.cpp, LiveShapes).
Each of the two clip networks (alike but for their seeds; the program averages their scores, which
errs less than either) sees 15 steps within 160 ms of the one it decides through two hidden layers
of 128 and 64 rectified units; the live one sees only the past 7 steps, through one of 64. Every
clip's features are measured against its own loudness and spectral tilt (live: running ones). Each
voice's steps weigh one over the square root of their number, so that festival's 200 sentences
of a voice do not drown espeak-ng's 40. The last two passes go at a third of the rate. A run
starts from fixed seeds, so on the same machine it writes the same file.
"""
import concurrent.futures
import json
import os
import subprocess
import sys

import numpy as np

FEATURES, SHAPES = 21, 9
BANDS = FEATURES - 1
LETTERS = "ABCDEFGHX"
CLIP = [-16, -12, -8, -6, -4, -2, -1, 0, 1, 2, 4, 6, 8, 12, 16]
LIVE = [-12, -8, -6, -4, -2, -1, 0]
CLIPLAYERS, LIVELAYERS = [128, 64], [64]  # units of each hidden layer
CLIPNETS = 2  # clip networks, from seeds 1, 2 ...: the program averages their scores
FLOOR, QUIETEST = -20.0, -20.0
TILTNEAR, TILTMOST, TILTRATE = -5.0, 3.0, 0.02  # as src/lipsync.cpp
EPOCHS = 14
BALANCE = 0.5  # each voice's steps weigh 1 / (its steps) ** BALANCE: no voice drowns the others
HERE = os.path.dirname(os.path.abspath(__file__))


def features(build, wav):
    """The clip's raw features, kept beside it for the next run."""
    kept = wav + ".features"
    if os.path.exists(kept):
        with open(kept, "rb") as f:
            out = f.read()
    else:
        out = subprocess.run([os.path.join(build, "bench", "lipdata"), "features", wav],
                             check=True, capture_output=True).stdout
        with open(kept + ".part", "wb") as f:
            f.write(out)
        os.replace(kept + ".part", kept)
    return np.frombuffer(out, dtype=np.float32).reshape(-1, FEATURES).astype(np.float64)


def loudness(raw):
    """A clip's loudness: a loud step's."""
    loud = raw[:, -1].copy()
    k = len(loud) * 9 // 10
    return max(np.partition(loud, k)[k], QUIETEST) if len(loud) else QUIETEST


def bandlevels(raw, ref):
    """The clip's average band levels against each step's loudness, over the steps near the
    voice's loudness; None without any."""
    near = raw[raw[:, -1] >= ref + TILTNEAR]
    return (near[:, :BANDS] - near[:, -1:]).mean(0) if len(near) else None


def clipnormal(raw, profile):
    """As the program measures a clip: against a loud step's loudness and the clip's tilt."""
    ref = loudness(raw)
    levels = bandlevels(raw, ref)
    tilt = np.zeros(BANDS) if levels is None else np.clip(levels - profile, -TILTMOST, TILTMOST)
    out = raw - ref
    out[:, :BANDS] -= tilt
    return np.maximum(out, FLOOR)


def livenormal(raw, profile):
    """As the program measures a capture: against a running loudness and tilt."""
    out = np.empty_like(raw)
    ref = QUIETEST
    tilt = np.zeros(BANDS)
    for i, row in enumerate(raw):
        ref = max(ref - 0.01, row[-1] - 1, QUIETEST)
        if row[-1] >= ref + TILTNEAR:
            tilt += TILTRATE * (row[:BANDS] - row[-1] - profile - tilt)
        out[i] = row - ref
        out[i, :BANDS] -= np.clip(tilt, -TILTMOST, TILTMOST)
        out[i] = np.maximum(out[i], FLOOR)
    return out


def context(normal, offsets):
    steps, pad = len(normal), max(abs(o) for o in offsets)
    padded = np.full((steps + 2 * pad, FEATURES), FLOOR)
    padded[pad:pad + steps] = normal
    return np.hstack([padded[pad + o:pad + o + steps] for o in offsets])


def load(raws, offsets, normal, profile):
    xs, ys, clips = [], [], []
    for raw, truth in raws:
        x = context(normal(raw, profile), offsets)
        xs.append(x)
        ys.append(truth)
        clips.append((x, truth))
    return np.vstack(xs).astype(np.float32), np.concatenate(ys), clips


def read(build, items):
    """Each item's raw features and its truth, as long as each other."""
    def one(item):
        raw = features(build, item["wav"])
        truth = np.array([LETTERS.index(c) for c in item["truth"]])
        n = min(len(raw), len(truth))
        return raw[:n], truth[:n]
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        return list(pool.map(one, items))


def forward(p, x):
    """Each hidden layer's units and the shapes' scores."""
    hidden = []
    for k in range(1, len(p) // 2):
        x = np.maximum(x @ p[f"w{k}"].T + p[f"b{k}"], 0)
        hidden.append(x)
    last = len(p) // 2
    return hidden, x @ p[f"w{last}"].T + p[f"b{last}"]


def voiceweights(items, raws):
    """Each step's weight in the loss: a voice's steps together weigh its count ** (1 - BALANCE)."""
    voices = np.repeat([item["voice"] for item in items], [len(truth) for _, truth in raws])
    _, which, count = np.unique(voices, return_inverse=True, return_counts=True)
    weight = (1.0 / count[which]) ** BALANCE
    return (weight / weight.mean()).astype(np.float32)


def train(x, y, seed, layers, weight):
    """A network with hidden layers of `layers` rectified units, by Adam on the weighted
    cross-entropy."""
    rng = np.random.default_rng(seed)
    mean, std = x.mean(0, dtype=np.float64), x.std(0, dtype=np.float64) + 1e-3
    xn = ((x - mean) / std).astype(np.float32)
    del x
    p, inputs = {}, xn.shape[1]
    for k, units in enumerate(layers + [SHAPES], 1):
        p[f"w{k}"] = rng.normal(0, np.sqrt(2 / inputs), (units, inputs)).astype(np.float32)
        p[f"b{k}"] = np.zeros(units, dtype=np.float32)
        inputs = units
    last = len(layers) + 1
    m = {k: np.zeros_like(v) for k, v in p.items()}
    v = {k: np.zeros_like(v) for k, v in p.items()}
    t = 0
    for epoch in range(EPOCHS):
        order = rng.permutation(len(xn))
        rate = 0.003 if epoch < EPOCHS * 2 // 3 else 0.001 if epoch < EPOCHS - 2 else 0.0003
        for start in range(0, len(order), 512):
            batch = order[start:start + 512]
            xb, yb = xn[batch], y[batch]
            h, o = forward(p, xb)
            o = o - o.max(1, keepdims=True)
            prob = np.exp(o)
            prob /= prob.sum(1, keepdims=True)
            prob[np.arange(len(yb)), yb] -= 1
            d = prob * (weight[batch] / weight[batch].sum())[:, None]
            grads = {}
            for k in range(last, 0, -1):
                below = h[k - 2] if k > 1 else xb
                grads[f"w{k}"] = d.T @ below + (1e-4 * p[f"w{k}"] if k < last else 0)
                grads[f"b{k}"] = d.sum(0)
                if k > 1:
                    d = (d @ p[f"w{k}"]) * (below > 0)
            t += 1
            for k in p:
                m[k] = 0.9 * m[k] + 0.1 * grads[k]
                v[k] = 0.999 * v[k] + 0.001 * grads[k] ** 2
                step = rate * (m[k] / (1 - 0.9 ** t)) / (np.sqrt(v[k] / (1 - 0.999 ** t)) + 1e-8)
                p[k] -= step.astype(np.float32)
        _, o = forward(p, xn)
        print(f"  epoch {epoch + 1}: {np.mean(o.argmax(1) == y) * 100:.1f} % of training steps")
    # The standardisation folded into the first layer: the program reads raw normalised features.
    p["b1"] = p["b1"] - p["w1"] @ (mean / std).astype(np.float32)
    p["w1"] = p["w1"] / std.astype(np.float32)
    return p


def smooth(scores, cost):
    """The program's best path: a change of shape costs `cost`."""
    best = scores[0].copy()
    back = np.zeros(scores.shape, dtype=int)
    for i in range(1, len(scores)):
        stay = best
        move = best.max() - cost
        back[i] = np.where(stay >= move, np.arange(SHAPES), best.argmax())
        best = np.maximum(stay, move) + scores[i]
    path = [int(best.argmax())]
    for i in range(len(scores) - 1, 0, -1):
        path.append(back[i][path[-1]])
    return np.array(path[::-1])


def agreement(cues, truth, tolerance=3):
    ok = np.zeros(len(truth), dtype=bool)
    for d in range(-tolerance, tolerance + 1):
        shifted = np.roll(truth, d)
        ok |= cues == shifted
    return ok.mean()


def literal(x, digits=9):
    """A C++ float literal: with 9 digits it reads back as exactly the same float."""
    text = f"{x:.{digits}g}".replace("0.", ".", 1) if abs(x) < 1 else f"{x:.{digits}g}"
    return text + ("f" if "." in text or "e" in text else ".f")


def floats(a, digits=9):
    return "{" + ",".join(literal(x, digits) for x in
                          np.asarray(a, dtype=np.float32).ravel()) + "}"


def nested(a, digits):
    return "{" + ",".join(floats(row, digits) for row in a) + "}"


def shape(p, offsets):
    layers = len(p) // 2
    return ", ".join(str(n) for n in [len(offsets)] + [len(p[f"b{k}"]) for k in range(1, layers)])


def network(p, offsets, cost, profile, digits):
    """A network's initialiser, its weights and biases written with `digits` digits: three
    measure the same as nine and keep the file under a megabyte."""
    layers = len(p) // 2
    # Each layer's weights input by input (transposed), as the program adds them.
    weights = ",\n".join(f"{nested(p[f'w{k}'].T, digits)},\n{floats(p[f'b{k}'], digits)}"
                          for k in range(1, layers + 1))
    return (f"{{{{{','.join(map(str, offsets))}}}, {literal(cost)},\n{floats(profile)},\n"
            f"{weights}}}")


def model(name, p, offsets, cost, profile):
    body = network(p, offsets, cost, profile, 9)
    return f"const Lipmodel<{shape(p, offsets)}> {name} = {body};\n"


def models(name, ps, offsets, cost, profile):
    body = ",\n".join(network(p, offsets, cost, profile, 3) for p in ps)
    return f"const Lipmodel<{shape(ps[0], offsets)}> {name}[{len(ps)}] = {{{body}}};\n"


def scores(ps, x):
    """The clip networks' average scores, as the program takes them."""
    return sum(forward(p, x)[1] for p in ps) / len(ps)


def main():
    build, corpus = sys.argv[1], sys.argv[2]
    with open(os.path.join(corpus, "items.json")) as f:
        items = [i for i in json.load(f) if i["group"] == "train"]
    rng = np.random.default_rng(7)
    order = rng.permutation(len(items))
    fit = [items[i] for i in order[len(items) // 6:]]
    check = [items[i] for i in order[:len(items) // 6]]  # for the smoothing's cost
    fitraw, checkraw = read(build, fit), read(build, check)
    # The trained voices' average band levels: what every clip's tilt is measured from.
    profile = np.mean([l for l in (bandlevels(r, loudness(r)) for r, _ in fitraw)
                       if l is not None], axis=0)
    print("the clip networks")
    weight = voiceweights(fit, fitraw)
    x, y, _ = load(fitraw, CLIP, clipnormal, profile)
    clip = [train(x, y, seed, CLIPLAYERS, weight) for seed in range(1, CLIPNETS + 1)]
    _, _, clips = load(checkraw, CLIP, clipnormal, profile)
    costs = {}
    for cost in [0, 1, 2, 3, 4, 6, 8, 12, 16]:
        costs[cost] = np.mean([agreement(smooth(scores(clip, cx), cost), ct)
                               for cx, ct in clips])
        print(f"  smoothing cost {cost}: {costs[cost] * 100:.1f} % of checked steps")
    cost = max(costs, key=costs.get)
    path = os.path.join(HERE, "..", "..", "src", "lipmodel.h")
    if "--keep-live" in sys.argv:
        # The live network as the file has it, its text unchanged.
        with open(path) as f:
            text = f.read()
        livetext = text[text.index("\nconst Lipmodel<", text.index("CLIPMODEL")) + 1:]
    else:
        print("the live network")
        x, y, _ = load(fitraw, LIVE, livenormal, profile)
        livetext = model("LIVEMODEL", train(x, y, 2, LIVELAYERS, weight), LIVE, 0, profile)
    with open(path + ".part", "w") as f:
        f.write("// Written by bench/lipsync/train.py: the lip-sync networks' weights.\n")
        f.write(models("CLIPMODELS", clip, CLIP, cost, profile))
        f.write(livetext)
    os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
