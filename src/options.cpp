// The command line: GNU-style long options, "--name VALUE" or "--name=VALUE".
#include "options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef FIGURE_VERSION
#define FIGURE_VERSION "unknown"
#endif

Options options;

static const char USAGE[] =
    "Usage: figure [--resources DIR] [--voice FILE] [--mute] [--mic] [--mic-device NAME]\n"
    "              [--list-devices] [--sensitivity X] [--threshold N] [--background RRGGBB]\n"
    "              [--help] [--version]\n";

static const char HELP[] =
    "An animated, talking figure in a 1280 x 720 window.\n"
    "\n"
    "Options:\n"
    "  --resources DIR  read body.bmp, head.bmp, arm.bmp and audio.wav from DIR\n"
    "                   (default: resources/ in the working folder, else the installed copy)\n"
    "  --voice FILE     speak this WAV clip instead of the folder's audio.wav\n"
    "  --mute           open no audio device; the mouth still moves with the clip\n"
    "  --mic            the mouth follows the default microphone; the clip is not played\n"
    "  --mic-device NAME  the mouth follows this capture device (implies --mic)\n"
    "  --list-devices   print the audio output and capture devices and exit\n"
    "  --sensitivity X  multiply the loudness by X > 0 before it opens the mouth (default 1)\n"
    "  --threshold N    a peak at or below N (0 to 32767) keeps the mouth shut (default 0)\n"
    "  --background RRGGBB  colour behind the figure, in hexadecimal (default 7D7D7D)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Controls:\n"
    "  Escape           quit\n"
    "  Space            knock the figure about\n"
    "  F                freeze or release the easing back to the rest pose\n"
    "  N, M             raise or lower eyebrow 1, eyebrow 2\n"
    "  left button      arm A reaches for the pointer\n"
    "  right button     arm B mirrors arm A's reach\n"
    "  middle button    arm B copies arm A's reach\n";

enum { START = -1, BADVALUE = -2 };

struct Option {
    const char *name;
    const char *takes; // what the value must be, for the usage error; null: no value
    // Stores the value; returns START to go on, BADVALUE, or a status to end with.
    int (*apply)(const char *value, FILE *out);
};

static int sethelp(const char *, FILE *out) {
    fputs(USAGE, out);
    fputs(HELP, out);
    return 0;
}

static int setversion(const char *, FILE *out) {
    fputs("figure " FIGURE_VERSION "\n", out);
    return 0;
}

static int setresources(const char *value, FILE *) {
    options.resources = value;
    return START;
}

static int setvoice(const char *value, FILE *) {
    options.voice = value;
    return START;
}

static int setmute(const char *, FILE *) {
    options.mute = true;
    return START;
}

static int setmic(const char *, FILE *) {
    options.mic = true;
    return START;
}

static int setmicdevice(const char *value, FILE *) {
    options.micdevice = value;
    options.mic = true;
    return START;
}

static int setlistdevices(const char *, FILE *) {
    options.listdevices = true;
    return START;
}

static int setsensitivity(const char *value, FILE *) {
    char *end;
    double x = strtod(value, &end);
    // Also refuses what would round to 0 or infinity as a float.
    if (*end || !(x > 0) || !((float)x > 0) || std::isinf((float)x)) return BADVALUE;
    options.sensitivity = (float)x;
    return START;
}

static int setthreshold(const char *value, FILE *) {
    if (!isdigit((unsigned char)*value)) return BADVALUE; // strtol would take spaces and signs
    char *end;
    long n = strtol(value, &end, 10);
    if (*end || n > 32767) return BADVALUE;
    options.threshold = (int)n;
    return START;
}

static int setbackground(const char *value, FILE *) {
    if (strcmp(value, "transparent") == 0) {
        options.transparent = true;
        return START;
    }
    if (strlen(value) != 6 || strspn(value, "0123456789abcdefABCDEF") != 6) return BADVALUE;
    options.background = (Uint32)strtoul(value, nullptr, 16);
    return START;
}

static const Option OPTIONS[] = {
    {"resources", "a folder", setresources},
    {"voice", "a WAV file", setvoice},
    {"mute", nullptr, setmute},
    {"mic", nullptr, setmic},
    {"mic-device", "a capture device's name", setmicdevice},
    {"list-devices", nullptr, setlistdevices},
    {"sensitivity", "a positive number", setsensitivity},
    {"threshold", "an integer from 0 to 32767", setthreshold},
    {"background", "a colour as six hexadecimal digits, RRGGBB", setbackground},
    {"help", nullptr, sethelp},
    {"version", nullptr, setversion},
};

// A window on the desktop has nothing behind it to show through; the page has the browser's
// compositing.
static bool transparentworks() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return false;
#endif
}

// An argument that is not an option but names a WAV clip, whatever the case of its ending.
static bool isclip(const char *arg) {
    size_t length = strlen(arg);
    return strncmp(arg, "--", 2) != 0 && length > 4 &&
           SDL_strcasecmp(arg + length - 4, ".wav") == 0;
}

static int usageerror(FILE *err, const char *problem, const char *what) {
    fprintf(err, "figure: %s '%s'\n%sTry 'figure --help' for more.\n", problem, what, USAGE);
    return 2;
}

int parseoptions(int argc, char *argv[], FILE *out, FILE *err) {
    options = Options{};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (isclip(arg) && !options.voice) { // a clip dropped on the program's icon
            options.voice = arg;
            continue;
        }
        if (strncmp(arg, "--", 2) != 0 || arg[2] == '\0')
            return usageerror(err, "unexpected argument", arg);
        const char *name = arg + 2;
        const char *equals = strchr(name, '=');
        size_t length = equals ? (size_t)(equals - name) : strlen(name);
        const Option *option = nullptr;
        for (const Option &o : OPTIONS)
            if (strlen(o.name) == length && strncmp(o.name, name, length) == 0) option = &o;
        if (!option) return usageerror(err, "unknown option", arg);

        const char *value = nullptr;
        if (option->takes) {
            if (equals)
                value = equals + 1;
            else if (i + 1 < argc)
                value = argv[++i];
            if (!value || !*value) return usageerror(err, "missing value for", arg);
        } else if (equals) {
            return usageerror(err, "no value is taken by", arg);
        }
        int status = option->apply(value, out);
        if (status == BADVALUE) {
            char problem[100];
            snprintf(problem, sizeof problem, "--%s takes %s, not", option->name, option->takes);
            return usageerror(err, problem, value);
        }
        if (status != START) return status;
    }
    if (options.transparent && !transparentworks()) {
        fprintf(err,
                "figure: --background transparent works only where the frames are composited: "
                "in the page (?background=transparent) and in renders\n%sTry 'figure --help' for "
                "more.\n",
                USAGE);
        return 2;
    }
    return START;
}
