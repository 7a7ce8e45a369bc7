#!/usr/bin/python3
"""Speech with exact mouth shapes for the lip-sync's training and evaluation.

espeak-ng's phoneme events (through build/bench/lipdata) and festival's segment end times give
the truth, one shape letter for every 10 ms. Each item is a WAV and its truth, in a group:
  train    sentences made of the training words, voices trained on, varied in rate, recording
           and vocal tract
  seen     new sentences, voices trained on (espeak-ng's plain voices, festival's kal)
  unseen   new sentences, voices never trained on (espeak-ng's variants, festival's slt)
and, for seen and unseen, the recording: clean at three speaking rates, 8 kHz, 44.1 kHz stereo,
quiet (-20 dB) and noisy (white noise at 20 dB SNR).

Usage: corpus.py BUILD OUT   (BUILD holds bench/lipdata; OUT receives the items and items.json)
Needs espeak-ng's library, festival with festvox-kallpc16k and festvox-us-slt-hts, sox, numpy.
"""
import json
import os
import random
import subprocess
import sys
import wave

import numpy as np

TEXTS = {
    "en": [
        "Bob moves food to the table before the party.",
        "The weather was fine when we walked along the river.",
        "Please bring my blue phone back from the office.",
        "She sells sea shells by the sea shore every summer.",
        "A big brown dog jumped over the fence and ran away.",
        "Our father bought five violins for the village band.",
        "Would you like some more warm soup with your bread?",
        "The lovely little lamb followed Mary all the way home.",
        "Think about the thousand things that you have to do.",
        "My mother made a wonderful pie with apples and plums.",
        "We often laugh at the funny movies on Friday evenings.",
        "The quick fox found a hole under the old oak tree.",
        "How many boys and girls were playing in the park?",
        "I love the view of the ocean from our open window.",
        "Every morning he drinks black coffee and reads the news.",
        "Good books open new worlds for young minds.",
        "Jump over the puddle, and mind your new shoes.",
        "Nobody knew where the money had gone.",
        "The pilot flew low over the valley at noon.",
        "Measure twice and cut once, my uncle always says.",
        "Can you hear the music playing in the hall?",
        "Fresh fish and chips are sold by the harbour.",
        "We will visit the zoo to see the monkeys.",
        "A cold wind blew across the frozen lake.",
    ],
    "de": [
        "Guten Morgen, wie geht es dir heute?",
        "Wir fahren am Wochenende mit dem Auto nach Berlin.",
        "Mein Bruder spielt jeden Abend Fußball im Park.",
        "Die Sonne scheint und die Vögel singen im Wald.",
        "Bitte bring mir ein Glas Wasser aus der Küche.",
        "Das Buch liegt auf dem Tisch neben der Lampe.",
        "Im Winter fällt oft viel Schnee in den Bergen.",
        "Meine Mutter backt einen Kuchen mit Äpfeln.",
        "Der Zug kommt um fünf Uhr am Bahnhof an.",
        "Wo ist der Schlüssel für die große Tür?",
        "Ich möchte morgen früh ins Museum gehen.",
        "Unser Hund schläft gern vor dem warmen Ofen.",
    ],
    "fr": [
        "Bonjour, comment allez-vous ce matin?",
        "Nous allons à la plage pendant les vacances.",
        "Mon père lit le journal chaque matin.",
        "Le chat dort sur le canapé près de la fenêtre.",
        "Voulez-vous un peu de pain avec votre soupe?",
        "La boulangerie ouvre à sept heures du matin.",
        "Il fait beau aujourd'hui, allons au parc.",
        "Ma sœur joue du piano depuis dix ans.",
        "Les enfants mangent des pommes dans le jardin.",
        "Où se trouve la gare, s'il vous plaît?",
        "Le musée est fermé le lundi matin.",
        "Nous avons vu un film formidable hier soir.",
    ],
    "es": [
        "Buenos días, ¿cómo estás hoy?",
        "Mañana vamos a la playa con mis amigos.",
        "Mi madre prepara una paella muy buena.",
        "El perro corre por el parque todas las tardes.",
        "Por favor, abre la ventana de la cocina.",
        "Los niños juegan al fútbol en la calle.",
        "Me gusta leer libros antes de dormir.",
        "La biblioteca está cerca de la plaza mayor.",
        "Vivimos en una casa pequeña junto al río.",
        "¿Dónde está el museo de la ciudad?",
        "El tren llega a las ocho de la noche.",
        "Bebemos café con leche por la mañana.",
    ],
    "it": [
        "Buongiorno, come stai oggi?",
        "Domani andiamo al mare con la famiglia.",
        "Mio padre beve un caffè ogni mattina.",
        "Il gatto dorme sul divano vicino alla finestra.",
        "Per favore, passami il pane e il formaggio.",
        "I bambini giocano nel parco dopo la scuola.",
        "La pizza napoletana è molto buona.",
        "Abitiamo in una piccola casa in campagna.",
        "Dove si trova la stazione dei treni?",
        "Il museo apre alle nove del mattino.",
        "Mia sorella studia medicina a Bologna.",
        "Vorrei un bicchiere di vino rosso.",
    ],
}
HELD = 6  # the last sentences of each language: never trained on
SEEN = {"en": ["en-us", "en"], "de": ["de"], "fr": ["fr"], "es": ["es"], "it": ["it"]}
UNSEEN = {"en": ["en-us+f3", "en+m3"], "de": ["de+f2"], "fr": ["fr+m4"], "es": ["es+f4"],
          "it": ["it+m2"]}
FESTIVAL = {"kal": "voice_kal_diphone", "slt": "voice_cmu_us_slt_arctic_hts"}
# festival's phones (the radio set) to shapes.
PHONES = {"pau": "X", "h#": "X", "p": "A", "b": "A", "m": "A", "f": "G", "v": "G", "l": "H",
          "w": "F", "uw": "F", "uh": "F", "ow": "F", "ao": "E", "er": "E", "oy": "E",
          "aa": "D", "ay": "D", "aw": "D", "eh": "C", "ae": "C", "ah": "C", "ax": "C", "ey": "C"}
RECORDINGS = ["rate0.8", "rate1.0", "rate1.25", "8k", "44k-stereo", "quiet", "noisy"]


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def readwav(path):
    with wave.open(path) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16)
        return data.reshape(-1, w.getnchannels()).astype(np.float64), w.getframerate()


def writewav(path, data, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(data.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.clip(np.round(data), -32768, 32767).astype(np.int16).tobytes())


def stretch(truth, factor):
    """The truth of a clip played `factor` times as fast."""
    steps = int(len(truth) / factor)
    return "".join(truth[min(int(i * factor), len(truth) - 1)] for i in range(steps))


def record(src, truth, kind, out, rng):
    """Makes the recording `kind` of the clean clip `src` at `out`; returns its truth."""
    if kind.startswith("tract"):
        # Another speaker's vocal tract, for training: every formant and the pitch moved by the
        # factor (sox's speed), the length put back (tempo); the timing stays.
        factor = kind[5:]
        run("sox", src, out, "speed", factor, "tempo", "-s", str(1 / float(factor)))
        return truth
    if kind.startswith("rate"):
        factor = float(kind[4:])
        if factor == 1.0:
            run("sox", src, out)
            return truth
        run("sox", src, out, "tempo", "-s", str(factor))
        return stretch(truth, factor)
    if kind == "8k":
        run("sox", src, "-r", "8000", out)
    elif kind == "44k-stereo":
        run("sox", src, "-r", "44100", "-c", "2", out)
    elif kind == "quiet":
        run("sox", src, out, "vol", "-20dB")
    elif kind == "noisy":
        data, rate = readwav(src)
        power = np.mean(data ** 2)
        noise = rng.normal(0, np.sqrt(power / 100), data.shape)  # 20 dB below the speech
        writewav(out, data + noise, rate)
    return truth


def espeak(build, voice, text, out):
    return run(os.path.join(build, "bench", "lipdata"), "say", voice, text, out).strip()


def festival(voice, texts, prefix):
    """Speaks each text with a festival voice into PREFIX-i.wav; returns their truths."""
    script = [f"({FESTIVAL[voice]})"]
    for i, text in enumerate(texts):
        text = text.replace('"', "")
        script.append(f'(set! utt (utt.synth (Utterance Text "{text}")))')
        script.append(f'(utt.save.wave utt "{prefix}-{i}.wav" \'riff)')
        script.append('(format t "utterance\\n")')
        script.append("(mapcar (lambda (s) (format t \"%s %f\\n\" (item.name s) "
                      "(item.feat s \"end\"))) (utt.relation.items utt 'Segment))")
    path = prefix + ".scm"
    with open(path, "w") as f:
        f.write("\n".join(script) + "\n")
    lines = run("festival", "-b", path).split("\n")
    truths, segments = [], None
    for line in lines + ["utterance"]:
        if line == "utterance":
            if segments is not None:
                truths.append(segments)
            segments = []
        elif line.strip() and segments is not None:
            name, end = line.split()
            segments.append((PHONES.get(name, "B"), float(end)))
    result = []
    for i, segments in enumerate(truths):
        with wave.open(f"{prefix}-{i}.wav") as w:
            steps = -(-w.getnframes() * 100 // w.getframerate())
        truth, start = [], 0
        for shape, end in segments:
            stop = min(int(end * 100), steps)
            truth += [shape] * (stop - len(truth))
        truth += ["X"] * (steps - len(truth))
        result.append("".join(truth))
    return result


def trainingkinds(rng):
    """Two of the recordings, and two other vocal tracts, from a shorter one to a longer one."""
    return rng.sample(RECORDINGS, 2) + ["tract%.2f" % rng.uniform(0.8, 0.95),
                                        "tract%.2f" % rng.uniform(1.05, 1.25)]


def trainingtexts(language, count, rng):
    words = " ".join(TEXTS[language][:-HELD]).replace(".", "").replace("?", "").split()
    return [" ".join(rng.choice(words) for _ in range(rng.randint(4, 10))) + "."
            for _ in range(count)]


def main():
    build, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(1)
    nprng = np.random.default_rng(1)
    items = []

    def add(group, voice, language, clean, truth, kinds):
        base = clean[:-4]
        for kind in kinds:
            path = f"{base}-{kind}.wav"
            items.append({"group": group, "voice": voice, "language": language,
                          "recording": kind, "wav": path,
                          "truth": record(clean, truth, kind, path, nprng)})

    n = 0
    for language in TEXTS:
        held = TEXTS[language][-HELD:]
        for voice in SEEN[language]:
            for text in trainingtexts(language, 60 if language == "en" else 40, rng):
                clean = os.path.join(out, f"{n}.wav")
                n += 1
                truth = espeak(build, voice, text, clean)
                add("train", voice, language, clean, truth, trainingkinds(rng))
        for group, voices in (("seen", SEEN[language]), ("unseen", UNSEEN[language])):
            for voice in voices:
                for text in held:
                    clean = os.path.join(out, f"{n}.wav")
                    n += 1
                    add(group, voice, language, clean, espeak(build, voice, text, clean),
                        RECORDINGS)
    for voice, group in (("kal", "seen"), ("slt", "unseen")):
        held = TEXTS["en"][-HELD:]
        texts = held + (trainingtexts("en", 60, rng) if voice == "kal" else [])
        prefix = os.path.join(out, f"festival-{voice}")
        for i, truth in enumerate(festival(voice, texts, prefix)):
            clean = f"{prefix}-{i}.wav"
            if i < len(held):
                add(group, voice, "en", clean, truth, RECORDINGS)
            else:
                add("train", voice, "en", clean, truth, trainingkinds(rng))
    with open(os.path.join(out, "items.json"), "w") as f:
        json.dump(items, f)
    print(f"{len(items)} items in {out}")


if __name__ == "__main__":
    main()
