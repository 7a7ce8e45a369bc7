// The command line: the options a user starts the figure with.
#pragma once

#include <cstdio>

struct Options {
    const char *resources; // folder of the four assets, or null to look in the usual places
    const char *voice;     // clip to speak instead of the folder's audio.wav, or null
    bool mute;             // open no audio device; the mouth still follows the clip's clock
};

extern Options options;

// Reads the command line into `options`. Returns -1 when the program should start, otherwise
// the status to end with: 0 after --help or --version (written to out), 2 after a usage error
// (reported on err).
int parseoptions(int argc, char *argv[], FILE *out, FILE *err);
