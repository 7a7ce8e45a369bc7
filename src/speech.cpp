// Speech from text: espeak-ng's synthesiser, its sound and the phonemes it spoke, with their times.
#include "speech.h"

#include "lipsync.h"

#ifdef FIGURE_SPEECH
#include <espeak-ng/speak_lib.h>

#include <cstdlib>
#include <cstring>
#include <deque>

const char *speechmissing() {
    return nullptr;
}

static const char *speaking = ""; // the voice being spoken with: its language names the shapes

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
            speech.shapes.push_back(phonemeshape(name, speaking));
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
        error = std::string("espeak-ng has no voice '") + voice + "' (espeak-ng --voices lists them)";
        return false;
    }
    speaking = voice;
    espeak_ERROR said = espeak_Synth(text, strlen(text) + 1, 0, POS_CHARACTER, 0,
                                     espeakCHARS_UTF8, nullptr, &speech);
    speaking = "";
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

bool speak(const char *text, const char *voice, Speech &speech, std::string &error) {
    speech = Speech{};
    if (said(text, voice, speech)) return true;
    // espeak-ng seeds and draws on rand(), which also turns the figure on Space: it has a
    // sequence of its own, begun afresh for every text, so that a text always sounds the same
    // and the figure's sequence goes on as if nothing had been said.
    static char randstate[128];
    char *figures = initstate(1, randstate, sizeof randstate);
    bool ok = synthesise(text, voice, speech, error);
    setstate(figures);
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
