// Speech from text: espeak-ng's synthesiser, its sound and the phonemes it spoke, with their times.
#include "speech.h"

#include "lipsync.h"

#ifdef FIGURE_SPEECH
#include <espeak-ng/speak_lib.h>

#include <cstring>

const char *speechmissing() {
    return nullptr;
}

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
            speech.shapes.push_back(phonemeshape(name));
        } else if (e->type == espeakEVENT_MSG_TERMINATED) {
            speech.ms.push_back(e->audio_position);
            speech.shapes.push_back(SHAPEX);
        }
    }
    return 0;
}

bool speak(const char *text, const char *voice, Speech &speech, std::string &error) {
    speech = Speech{};
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                 espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        error = "cannot start espeak-ng: its data (Debian: espeak-ng-data) is missing";
        return false;
    }
    speech.rate = rate;
    espeak_SetSynthCallback(heard);
    bool ok = espeak_SetVoiceByName(voice) == EE_OK;
    if (!ok)
        error = std::string("espeak-ng has no voice '") + voice + "' (espeak-ng --voices lists them)";
    ok = ok && espeak_Synth(text, strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                            nullptr, &speech) == EE_OK;
    if (ok && speech.values.empty()) {
        error = "espeak-ng made no sound of the text";
        ok = false;
    } else if (!ok && error.empty()) {
        error = "espeak-ng cannot speak the text";
    }
    espeak_Terminate();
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
