// Speech from text: espeak-ng's synthesiser, its sound and the phonemes it spoke, with their times.
#include "speech.h"

#include "fail.h"
#include "lipsync.h"

#ifdef FIGURE_SPEECH
#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

const char *speechmissing() {
    return nullptr;
}

// The voice being spoken with: its language names the shapes.
static const char *speakingvoice = "";

// The synthesiser hands over the sound in pieces, each with the events that fall in it; a
// phoneme's event carries its place in the sound.
static int heard(short *values, int count, espeak_EVENT *events) {
    Speech &speech = *(Speech *)events->user_data;
    if (values && count > 0) speech.values.insert(speech.values.end(), values, values + count);
    for (espeak_EVENT *e = events; e->type != espeakEVENT_LIST_TERMINATED; e++) {
        if (e->type == espeakEVENT_PHONEME) {
            char name[9] = {};
            memcpy(name, e->id.string, 8); // not terminated when the name fills all 8
            speech.ms.push_back(e->audio_position);
            speech.shapes.push_back(phonemeshape(name, speakingvoice));
        } else if (e->type == espeakEVENT_MSG_TERMINATED) {
            speech.ms.push_back(e->audio_position);
            speech.shapes.push_back(SHAPEX);
        }
    }
    return 0;
}

// The synthesiser's rate, started on first use and kept: started again after espeak_Terminate,
// espeak-ng's thread never ends and the next espeak_Terminate waits for it for ever.
static int started() {
    static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                        espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    return rate;
}

// What was spoken, by voice and text, the newest last. espeak-ng carries a little of one text
// into the next (up to a tenth of a second of length): a text said again is the sound it was,
// so that the length a script measures is the length a render plays.
struct Spoken {
    std::string voice, text;
    Speech speech;
};
static std::deque<Spoken> spoken;
static size_t spokenvalues;
static const size_t KEPT = 1 << 23; // values at most, 16 MiB

static bool said(const char *text, const char *voice, Speech &speech) {
    for (auto at = spoken.begin(); at != spoken.end(); ++at) {
        if (at->text != text || at->voice != voice) continue;
        Spoken found = std::move(*at); // taken out first: a push invalidates `at`
        spoken.erase(at);
        speech = found.speech;
        spoken.push_back(std::move(found));
        return true;
    }
    return false;
}

static void keep(const char *text, const char *voice, const Speech &speech) {
    if (speech.values.size() > KEPT) return;
    spoken.push_back({voice, text, speech});
    spokenvalues += speech.values.size();
    while (spokenvalues > KEPT) {
        spokenvalues -= spoken.front().speech.values.size();
        spoken.pop_front();
    }
}

// Speaks `text` into `speech` with the synthesiser started.
static bool synthesise(const char *text, const char *voice, Speech &speech, std::string &error) {
    int rate = started();
    if (rate <= 0) {
        error = "cannot start espeak-ng: its data (Debian: espeak-ng-data) is missing";
        return false;
    }
    speech.rate = rate;
    espeak_SetSynthCallback(heard);
    if (espeak_SetVoiceByName(voice) != EE_OK) {
        error = "espeak-ng has no voice '" + quote(voice) + "' (espeak-ng --voices lists them)";
        return false;
    }
    // Every text starts from the synthesiser's defaults, whatever an earlier one did.
    for (espeak_PARAMETER p : {espeakRATE, espeakVOLUME, espeakPITCH, espeakRANGE})
        espeak_SetParameter(p, espeak_GetParameter(p, 0), 0);
    speakingvoice = voice;
    espeak_ERROR said = espeak_Synth(text, strlen(text) + 1, 0, POS_CHARACTER, 0,
                                     espeakCHARS_UTF8, nullptr, &speech);
    speakingvoice = "";
    if (said != EE_OK) {
        error = "espeak-ng cannot speak the text";
        return false;
    }
    if (speech.values.empty()) {
        error = "espeak-ng made no sound of the text";
        return false;
    }
    return true;
}

// glibc's rand: an additive feedback generator, r[i] = r[i - 31] + r[i - 3] modulo 2^32, its
// first 31 values a Lehmer sequence from the seed and the first 310 outputs thrown away; each
// output is a value without its lowest bit.
struct Lagged {
    uint32_t r[34]; // the last 34 values, r[i] at i % 34
    int i;
};

static uint32_t nextlagged(Lagged &g) {
    uint32_t value = g.r[(g.i - 31) % 34] + g.r[(g.i - 3) % 34];
    g.r[g.i % 34] = value;
    g.i = g.i % 34 + 35; // the next index, kept small: only its remainder matters
    return value;
}

static void seedlagged(Lagged &g, unsigned seed) {
    int32_t word = seed == 0 ? 1 : (int32_t)seed; // as glibc's srandom_r, to the bit
    g.r[0] = (uint32_t)word;
    for (int i = 1; i < 31; i++) {
        int32_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        g.r[i] = (uint32_t)word;
    }
    for (int i = 31; i < 34; i++) g.r[i] = g.r[i - 31];
    g.i = 34;
    for (int k = 0; k < 310; k++) nextlagged(g);
}

static thread_local bool speaking;    // espeak-ng is speaking on this thread
static thread_local Lagged speechrand; // its sequence

// These stand in for the C library's rand and srand in the whole program, espeak-ng's calls
// included: speech draws from its own sequence, everything else from the C library's, whose
// rand is random and srand srandom. Speech runs on a worker thread, where swapping the C
// library's one state would hand the figure's kicks speech's numbers.
extern "C" int rand() {
    return speaking ? (int)(nextlagged(speechrand) >> 1) : (int)random();
}

extern "C" void srand(unsigned seed) {
    if (speaking)
        seedlagged(speechrand, seed);
    else
        srandom(seed);
}

// `text` as plain text: its control characters (C0, DEL and C1) become spaces. One of them
// starts an espeak-ng command that would change every later text (Ctrl-A, then a letter).
static std::string plaintext(const char *text) {
    std::string plain;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        if (*c == 0xC2 && c[1] >= 0x80 && c[1] <= 0x9F) {
            c++;
            plain += ' ';
        } else {
            plain += *c < 0x20 || *c == 0x7F ? ' ' : (char)*c;
        }
    }
    return plain;
}

bool speak(const char *given, const char *voice, Speech &speech, std::string &error) {
    std::string plain = plaintext(given);
    const char *text = plain.c_str();
    speech = Speech{};
    if (said(text, voice, speech)) return true;
    // espeak-ng seeds and draws on rand(), which also turns the figure on Space: while it
    // speaks, on whichever thread, it draws from a sequence of its own (rand above), begun
    // afresh for every text, so that a text always sounds the same and the figure's sequence
    // goes on as if nothing had been said.
    seedlagged(speechrand, 1);
    speaking = true;
    bool ok = synthesise(text, voice, speech, error);
    speaking = false;
    if (ok) keep(text, voice, speech);
    return ok;
}

#else

const char *speechmissing() {
    return "--say is not in this build: it was built without espeak-ng (Debian: "
           "libespeak-ng-dev)";
}

bool speak(const char *, const char *, Speech &speech, std::string &error) {
    speech = Speech{};
    error = speechmissing();
    return false;
}

#endif
