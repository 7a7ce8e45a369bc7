// The command line and the settings file: the options a user starts the figure with.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

struct Setting;

struct Options {
    const char *resources;        // folder of the four assets, or null to look in the usual places
    const char *voice;            // clip to speak instead of the folder's audio.wav, or null
    bool mute;                    // open no audio device; the mouth still follows the clip's clock
    bool mic;                     // the mouth follows a capture device instead of the clip
    const char *micdevice;        // capture device to open, or null for the default one
    bool listdevices;             // print the audio devices and exit
    float sensitivity = 1;        // gain on the measured peak before the mouth rule
    int threshold = 0;            // a peak at or below this is silence
    Uint32 background = 0x7D7D7D; // clear colour, 0xRRGGBB
    bool transparent;             // clear to (0, 0, 0, 0): only where frames are composited
    const char *config;           // settings file to read instead of the usual one, or null
    bool save;                    // write the command line's options into the settings file
    const char *render;           // video file to render into instead of opening a window, or null
    double seconds = -1;          // length of a render; below 0: the clip's
    const char *expression;       // the expression to start with, or null for the base figure
    int bounce;                   // how far the figure rises with the mouth's opening, pixels
    const char *script;           // a timeline of input to play, or null
    int control;                  // port of the control server on 127.0.0.1 and ::1; 0: none
    const char *controltoken;     // what a control client must send first, or null
    std::vector<const char *> controlorigins; // web pages that may connect to the control server
    bool cues;                    // print the voice's mouth shapes and exit
    bool cuesjson;                // print them as JSON rather than one tab-separated line a change
    bool shapes;                  // the mouth takes the voice's nine shapes, not the open rectangle
    bool mouthchosen;             // --mouth was given: --say keeps the mouth it names
    const char *say;              // text to speak instead of a clip, or null
    const char *sayvoice = "en-us"; // espeak-ng's voice for --say
    const char *figure;           // the figure file, or null for the resources' figure.json
    const char *writefigure;      // write the figure in use into this file and exit, or null
    const char *importdrawing;    // a layered drawing to make into a figure folder, or null
    const char *importdir;        // the figure folder it is written into
    std::vector<std::string> hotkeys; // "COMBO ACTION [ARGUMENT]" each, checked at the start
};

// The video formats a render writes, by the file's extension.
enum Video { MP4, WEBM, MOV };

// The format of a video file by its extension (any case), or -1 for one that is not rendered.
int videoformat(const char *path);

extern Options options;
// The program is figure-render: a render is all it does, a lone word names the video file, and
// --help and --version speak of it.
extern bool renderprogram;
// The options as the start read them, or as the running program last saved them.
extern Options savedoptions;

// Reads the settings file, then the command line over it, into `options`; with --save, writes
// the command line's options into the file. Returns -1 when the program should start, otherwise
// the status to end with: 0 after --help or --version (written to out), 2 after a usage error
// or a bad line in the file, 1 for a file that cannot be read or written (reported on err).
int parseoptions(int argc, char *argv[], FILE *out, FILE *err);
// The settings file's lines for the options `now` has changed from `was`: a setting no longer
// wanted (the microphone when the clip speaks again) is marked removed.
std::vector<Setting> changedsettings(const Options &now, const Options &was);
// Writes the options the running program has changed since savedoptions into the settings file,
// as --save writes the command line's: only those names, the file's other lines kept, whole or
// not at all. Its path goes into `path`; false, with the reason in `error`, if it cannot.
bool savechanges(std::string &path, std::string &error);
