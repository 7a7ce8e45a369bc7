#!/usr/bin/python3
"""Speech with exact mouth shapes for the lip-sync's training and evaluation.

espeak-ng's phoneme events (through build/bench/lipdata) and festival's segment end times give
the truth, one shape letter for every 10 ms. Each item is a WAV and its truth, in a group:
  train    sentences made of the training words, voices trained on, varied in rate, recording,
           vocal tract and microphone (band limits, a room, noise, clipping, a telephone's 8 kHz)
  seen     new sentences, voices trained on (espeak-ng's plain voices in English, German,
           French, Spanish, Italian, Czech and Russian; festival's American slt, the Czech
           dita, krb and ph, the Russian nsh)
  unseen   new sentences, voices and languages never trained on (espeak-ng's plain Polish and
           Finnish; festival's American kal and the Czech machac)
and, for seen and unseen, the recording: clean at three speaking rates, 8 kHz, 44.1 kHz stereo,
quiet (-20 dB) and noisy (white noise at 20 dB SNR).
The truth follows the lips and jaw in every language: every open a is D, a lower-mid o E, a
close-mid o F, h and the glottal stop the shape of the sound after them.

Usage: corpus.py BUILD OUT   (BUILD holds bench/lipdata; OUT receives the items and items.json)
Needs espeak-ng's library, festival with its voices (tools/deps.sh lipsync), sox, numpy.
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
    "cs": [
        "Dobrý den, jak se dnes máte?",
        "Máma mele maso a táta čte noviny.",
        "V létě jezdíme k moři na dovolenou.",
        "Můj bratr hraje každý večer fotbal.",
        "Na stole leží kniha vedle lampy.",
        "Pes běží po zahradě za malou kočkou.",
        "Babička peče buchty s povidly.",
        "Vlak přijede v pět hodin na nádraží.",
        "Ráno pijeme kávu s mlékem.",
        "Kde je klíč od velkých dveří?",
        "Zítra půjdeme do muzea v Praze.",
        "Naše kočka spí ráda u teplých kamen.",
        "Otec koupil nové auto pro celou rodinu.",
        "V zimě padá v horách hodně sněhu.",
        "Sestra studuje medicínu v Brně.",
        "Chtěl bych sklenici červeného vína.",
        "Děti si hrají v parku po škole.",
        "Ta modrá váza je opravdu krásná.",
    ],
    "ru": [
        "Доброе утро, как у вас дела?",
        "Мама мыла раму, а папа читал газету.",
        "Летом мы ездим на море с друзьями.",
        "Мой брат играет в футбол каждый вечер.",
        "Книга лежит на столе около лампы.",
        "Собака бегает по парку за мячом.",
        "Бабушка печёт вкусные пироги с яблоками.",
        "Поезд приходит на вокзал в пять часов.",
        "Утром мы пьём кофе с молоком.",
        "Где ключ от большой двери?",
        "Завтра мы пойдём в музей.",
        "Наша кошка любит спать у тёплой печки.",
        "Отец купил новую машину для всей семьи.",
        "Зимой в горах выпадает много снега.",
        "Сестра учится в университете в Москве.",
        "Я хочу стакан холодной воды.",
        "Дети играют во дворе после школы.",
        "Эта синяя ваза очень красивая.",
    ],
    "pl": [
        "Dzień dobry, jak się dzisiaj masz?",
        "Mama gotuje obiad dla całej rodziny.",
        "Latem jeździmy nad morze z przyjaciółmi.",
        "Pociąg przyjeżdża o piątej na dworzec.",
        "Kot śpi na kanapie obok okna.",
        "Gdzie jest klucz do dużych drzwi?",
    ],
    "fi": [
        "Hyvää huomenta, mitä kuuluu tänään?",
        "Äiti laittaa ruokaa koko perheelle.",
        "Kesällä menemme mökille järven rannalle.",
        "Juna saapuu asemalle kello viisi.",
        "Kissa nukkuu sohvalla ikkunan vieressä.",
        "Missä on ison oven avain?",
    ],
}
HELD = 6  # the last sentences of each language: never trained on
# espeak-ng's plain voices (the only ones trained or chosen on): trained on, and held out (new
# languages, never trained on). Its variants (+f3, +m3, ...) are left alone altogether.
SEEN = {"en": ["en-us", "en"], "de": ["de"], "fr": ["fr"], "es": ["es"], "it": ["it"],
        "cs": ["cs"], "ru": ["ru"]}
UNSEEN = {"pl": ["pl"], "fi": ["fi"]}
# festival's voices: recorded ones (kal, the Czech and Russian ones) and slt; the held-out ones
# are never trained on. slt is trained on and kal held out: slt is the only woman's voice in
# English, and held out it lost its rounded vowels and r-coloured vowels (65 % on nine shapes).
FESTIVAL = {"kal": "voice_kal_diphone", "slt": "voice_cmu_us_slt_arctic_hts",
            "dita": "voice_czech_dita", "krb": "voice_czech_krb", "ph": "voice_czech_ph",
            "machac": "voice_czech_machac", "nsh": "voice_msu_ru_nsh_clunits"}
FESTSEEN = {"slt": "en", "dita": "cs", "krb": "cs", "ph": "cs", "nsh": "ru"}
FESTUNSEEN = {"kal": "en", "machac": "cs"}
FESTTRAIN = 200  # training sentences of each festival voice (of each espeak-ng voice: 40)
ENCODING = {"cs": "iso-8859-2"}  # what festival's Czech reads; the others read UTF-8
# festival's phones to shapes, by the mouth (">" : the shape of the phone that follows).
# The radio set (English): h takes the next shape, AO/ER/AXR and OY E, OW F.
RADIO = {"pau": "X", "h#": "X", "brth": "X", "p": "A", "b": "A", "m": "A", "em": "A",
         "f": "G", "v": "G", "l": "H", "el": "H", "w": "F", "uw": "F", "uh": "F", "ow": "F",
         "ao": "E", "er": "E", "axr": "E", "oy": "E", "aa": "D", "ay": "D", "aw": "D",
         "eh": "C", "ae": "C", "ah": "C", "ax": "C", "ey": "C", "hh": ">", "hv": ">"}
# Czech: a open (D), e C, i B, o lower-mid (E), u F; h (a voiced glottal h) takes the next.
CZECH = {"#": "X", "_": "X", "a": "D", "a:": "D", "e": "C", "e:": "C", "o": "E", "o:": "E",
         "u": "F", "u:": "F", "p": "A", "b": "A", "m": "A", "f": "G", "v": "G", "l": "H",
         "h": ">"}
# Russian: stressed a D, the reduced ones (a, ae, ay) C, e C, i and y B, o E, u and ur F; its h
# is the velar x (B). Soft consonants are doubled letters.
RUSSIAN = {"pau": "X", "aa": "D", "a": "C", "ae": "C", "ay": "C", "e": "C", "ee": "C",
           "oo": "E", "o": "E", "u": "F", "uu": "F", "ur": "F", "p": "A", "pp": "A", "b": "A",
           "bb": "A", "m": "A", "mm": "A", "f": "G", "ff": "G", "v": "G", "vv": "G", "l": "H",
           "ll": "H"}
PHONES = {"en": RADIO, "cs": CZECH, "ru": RUSSIAN}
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


def microphone(data, rate, rng):
    """What a room and a cheap microphone do to a voice: a band limit, a short synthetic room
    (decaying noise as its impulse response), noise 10 to 30 dB below the voice (white or
    pink), another level, and sometimes clipping."""
    mono = data.mean(1)
    n = len(mono)
    size = 1 << int(np.ceil(np.log2(n + rate)))
    spectrum = np.fft.rfft(mono, size)
    hz = np.fft.rfftfreq(size, 1 / rate)
    low, high = rng.uniform(60, 300), rng.uniform(3000, 8000)
    gain = 1 / (1 + (low / np.maximum(hz, 1)) ** 4) / (1 + (hz / high) ** 6)
    gain *= (np.maximum(hz, 50) / 1000) ** rng.uniform(-0.3, 0.3)  # a tilt of the microphone's own
    if rng.uniform() < 0.7:
        length = int(rate * rng.uniform(0.05, 0.3))
        t = np.arange(length) / rate
        rt60 = rng.uniform(0.1, 0.5)
        room = rng.normal(0, 1, length) * 10 ** (-3 * t / rt60)
        room[:int(rate * 0.003)] = 0  # the first reflection after the direct sound
        room *= rng.uniform(0.1, 0.5) / np.sqrt(np.sum(room ** 2))
        room[0] = 1
        gain = gain * np.fft.rfft(room, size)
    voice = np.fft.irfft(spectrum * gain, size)[:n]
    power = np.mean(voice ** 2)
    noise = rng.normal(0, 1, n)
    if rng.uniform() < 0.5:  # pink: 1/f power
        colour = np.fft.rfft(noise)
        colour /= np.sqrt(np.maximum(np.fft.rfftfreq(n, 1 / rate), 20))
        noise = np.fft.irfft(colour, n)
    noise *= np.sqrt(power / np.mean(noise ** 2) / 10 ** (rng.uniform(10, 30) / 10))
    out = (voice + noise) * 10 ** (rng.uniform(-20, 6) / 20)
    if rng.uniform() < 0.25:
        out *= 10 ** (rng.uniform(3, 12) / 20) * 32767 / max(np.abs(out).max(), 1)
    return np.clip(out, -32768, 32767)[:, None]


def record(src, truth, kind, out, rng):
    """Makes the recording `kind` of the clean clip `src` at `out`; returns its truth."""
    if kind.startswith("mic"):
        # A microphone's, from another vocal tract (see below).
        run("sox", src, out, "speed", kind[3:], "tempo", "-s", str(1 / float(kind[3:])))
        data, rate = readwav(out)
        writewav(out, microphone(data, rate, rng), rate)
        # One in four a telephone's: sampled at 8 kHz, no band above 4 kHz. Decided by the
        # file's name, so that every other recording keeps its noise.
        if random.Random(os.path.basename(out)).random() < 0.25:
            run("sox", out, "-r", "8000", out + ".8k.wav")
            os.replace(out + ".8k.wav", out)
        return truth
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


def festival(voice, language, texts, prefix):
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
    with open(path, "w", encoding=ENCODING.get(language, "utf-8")) as f:
        f.write("\n".join(script) + "\n")
    lines = subprocess.run(["festival", "-b", path], check=True, capture_output=True
                           ).stdout.decode("latin-1").split("\n")
    phones = PHONES[language]
    truths, segments = [], None
    for line in lines + ["utterance"]:
        if line == "utterance":
            if segments is not None:
                truths.append(segments)
            segments = []
        elif line.strip() and segments is not None:
            name, end = line.split()
            segments.append([phones.get(name, "B"), float(end)])
    result = []
    for i, segments in enumerate(truths):
        # h takes the shape of what follows it.
        for k in range(len(segments) - 1, -1, -1):
            if segments[k][0] == ">":
                segments[k][0] = segments[k + 1][0] if k + 1 < len(segments) else "X"
        with wave.open(f"{prefix}-{i}.wav") as w:
            steps = -(-w.getnframes() * 100 // w.getframerate())
        truth = []
        for shape, end in segments:
            stop = min(int(end * 100), steps)
            truth += [shape] * (stop - len(truth))
        truth += ["X"] * (steps - len(truth))
        result.append("".join(truth))
    return result


def trainingkinds(rng):
    """One of the recordings, another vocal tract, and two microphones in rooms, each with a
    vocal tract of its own, from a shorter one to a longer one."""
    return rng.sample(RECORDINGS, 1) + ["tract%.2f" % rng.uniform(0.8, 1.25),
                                        "mic%.2f" % rng.uniform(0.8, 0.98),
                                        "mic%.2f" % rng.uniform(1.02, 1.25)]


def trainingtexts(language, count, rng):
    words = "".join(c for c in " ".join(TEXTS[language][:-HELD]) if c not in ".,?!¿¡").split()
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
        for voice in SEEN.get(language, []):
            for text in trainingtexts(language, 60 if language == "en" else 40, rng):
                clean = os.path.join(out, f"{n}.wav")
                n += 1
                truth = espeak(build, voice, text, clean)
                add("train", voice, language, clean, truth, trainingkinds(rng))
        for group, voices in (("seen", SEEN), ("unseen", UNSEEN)):
            for voice in voices.get(language, []):
                for text in held:
                    clean = os.path.join(out, f"{n}.wav")
                    n += 1
                    add(group, voice, language, clean, espeak(build, voice, text, clean),
                        RECORDINGS)
    for group, voices in (("seen", FESTSEEN), ("unseen", FESTUNSEEN)):
        for voice, language in voices.items():
            held = TEXTS[language][-HELD:]
            texts = held + (trainingtexts(language, FESTTRAIN, rng) if group == "seen" else [])
            prefix = os.path.join(out, f"festival-{voice}")
            for i, truth in enumerate(festival(voice, language, texts, prefix)):
                clean = f"{prefix}-{i}.wav"
                if i < len(held):
                    add(group, voice, language, clean, truth, RECORDINGS)
                else:
                    add("train", voice, language, clean, truth, trainingkinds(rng))
    with open(os.path.join(out, "items.json"), "w") as f:
        json.dump(items, f)
    print(f"{len(items)} items in {out}")


if __name__ == "__main__":
    main()
