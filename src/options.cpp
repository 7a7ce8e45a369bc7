// The command line: GNU-style long options, "--name VALUE" or "--name=VALUE".
#include "options.h"

#include <cstring>

#ifndef FIGURE_VERSION
#define FIGURE_VERSION "unknown"
#endif

Options options;

static const char USAGE[] = "Usage: figure [--resources DIR] [--voice FILE] [--mute] [--help] "
                            "[--version]\n";

static const char HELP[] =
    "An animated, talking figure in a 1280 x 720 window.\n"
    "\n"
    "Options:\n"
    "  --resources DIR  read body.bmp, head.bmp, arm.bmp and audio.wav from DIR\n"
    "                   (default: resources/ in the working folder, else the installed copy)\n"
    "  --voice FILE     speak this WAV clip instead of the folder's audio.wav\n"
    "  --mute           open no audio device; the mouth still moves with the clip\n"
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

enum { START = -1 };

struct Option {
    const char *name;
    bool takesvalue;
    // Stores the value; returns START to go on, or a status to end with.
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

static const Option OPTIONS[] = {
    {"resources", true, setresources}, {"voice", true, setvoice},      {"mute", false, setmute},
    {"help", false, sethelp},          {"version", false, setversion},
};

static int usageerror(FILE *err, const char *problem, const char *what) {
    fprintf(err, "figure: %s '%s'\n%sTry 'figure --help' for more.\n", problem, what, USAGE);
    return 2;
}

int parseoptions(int argc, char *argv[], FILE *out, FILE *err) {
    options = Options{};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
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
        if (option->takesvalue) {
            if (equals)
                value = equals + 1;
            else if (i + 1 < argc)
                value = argv[++i];
            if (!value || !*value) return usageerror(err, "missing value for", arg);
        } else if (equals) {
            return usageerror(err, "no value is taken by", arg);
        }
        int status = option->apply(value, out);
        if (status != START) return status;
    }
    return START;
}
