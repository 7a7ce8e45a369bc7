// Speech from text: espeak-ng's synthesiser, its sound and the phonemes it spoke, with their times.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

struct Speech {
    std::vector<Sint16> values; // mono, native-endian
    int rate;                   // values a second
    std::vector<int> ms;        // when each phoneme starts, in milliseconds of the sound
    std::vector<int> shapes;    // each phoneme's mouth shape
};

// Why this build cannot speak (no espeak-ng), or null when it can.
const char *speechmissing();
// Speaks `text` (UTF-8) with espeak-ng's voice `voice` into `speech`; false, with the reason in
// `error`, when it cannot.
bool speak(const char *text, const char *voice, Speech &speech, std::string &error);
