// The command line and the settings file: GNU-style long options, "--name VALUE" or
// "--name=VALUE", and the same names in the file, "name = value".
#include "options.h"

#include "fail.h"
#include "settings.h"
#include "speech.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#ifndef FIGURE_VERSION
#define FIGURE_VERSION "unknown"
#endif

Options options;
bool renderprogram;
Options savedoptions;
// The texts savedoptions points to: copies of its own. The running program changes the texts
// the options point to in place (a drop, a device chosen), which must not change what was saved.
static std::string savedtexts[3];

// savedoptions becomes `options`, with copies of the texts that are saved.
static void keepsaved() {
    savedoptions = options;
    const char **texts[] = {&savedoptions.resources, &savedoptions.voice, &savedoptions.micdevice};
    for (int i = 0; i < 3; i++) {
        if (!*texts[i]) continue;
        savedtexts[i] = *texts[i];
        *texts[i] = savedtexts[i].c_str();
    }
}

static const char USAGE[] =
    "Usage: figure [--resources DIR] [--voice FILE] [--mute] [--mic] [--mic-device NAME]\n"
    "              [--list-devices] [--sensitivity X] [--threshold N] [--background RRGGBB]\n"
    "              [--render FILE [--seconds N]] [--background transparent]\n"
    "              [--expression NAME] [--bounce PX] [--script FILE]\n"
    "              [--control PORT [--control-token TOKEN] [--control-origin URL]...]\n"
    "              [--cues [--cues-format tsv|json]] [--mouth open|shapes]\n"
    "              [--say TEXT [--say-voice NAME]] [--import DRAWING DIR]\n"
    "              [--figure FILE] [--write-figure FILE] [--hotkey 'KEYS ACTION']...\n"
    "              [--config FILE] [--save] [--help] [--version]\n";

static const char HELP[] =
    "An animated, talking figure in a 1280 x 720 window.\n"
    "\n"
    "Options:\n"
    "  --resources DIR  read body, head and arm (each .png, else .bmp) and audio.wav from DIR\n"
    "                   (default: resources/ in the working folder, else the installed copy)\n"
    "  --voice FILE     speak this WAV clip instead of the folder's audio.wav\n"
    "  --mute           open no audio device; the mouth still moves with the clip\n"
    "  --mic            the mouth follows the default microphone; the clip is not played\n"
    "  --mic-device NAME  the mouth follows this capture device (implies --mic)\n"
    "  --list-devices   print the audio output and capture devices and exit\n"
    "  --sensitivity X  multiply the loudness by X > 0 before it opens the mouth (default 1)\n"
    "  --threshold N    a peak at or below N (0 to 32767) keeps the mouth shut (default 0)\n"
    "  --background RRGGBB  colour behind the figure, in hexadecimal (default 7D7D7D)\n"
    "  --control PORT   let other programs drive the figure over a WebSocket on this port\n"
    "                   of 127.0.0.1 and ::1 (JSON messages; see the README)\n"
    "  --control-token TOKEN  what a client must send first; set one\n"
    "  --control-origin URL  a web page that may connect, such as http://localhost:8000\n"
    "                   (repeatable); pages not listed are refused\n"
    "  --config FILE    read the settings from FILE instead of the usual settings file\n"
    "  --save           write the options given with it into the settings file, then start\n"
    "  --render FILE    draw the figure speaking its clip into a video file (.mp4, .webm or\n"
    "                   .mov) faster than real time, and exit; no window, no sound card\n"
    "  --seconds N      length of a render (default: the clip's)\n"
    "  --background transparent  a render's background (.webm or .mov)\n"
    "  --expression NAME  start with the expression of that name (a folder in the\n"
    "                   resources' expressions/; base: the figure without one)\n"
    "  --bounce PX      the figure rises by up to PX pixels (0 to 200) as the mouth opens\n"
    "  --script FILE    play a timeline of keys, buttons, expressions and clips, one a line\n"
    "                   ('SECONDS ACTION ARGUMENTS'), in the window or into a render\n"
    "  --cues           print the voice's mouth shapes (A-H, X), one line a change,\n"
    "                   'SECONDS<tab>SHAPE', and exit; no window, no sound card\n"
    "  --cues-format F  tsv (default) or json ({\"cues\":[{\"start\",\"end\",\"value\"}]})\n"
    "  --mouth M        open: the mouth opens with the loudness (default); shapes: it takes\n"
    "                   the nine shapes of the voice (closed, open, rounded, teeth...)\n"
    "  --say TEXT       speak TEXT with espeak-ng instead of a clip, the mouth in its shapes\n"
    "                   exactly in step (unless --mouth open)\n"
    "  --say-voice NAME espeak-ng's voice, and so the language, for --say (default en-us)\n"
    "  --figure FILE    read the figure's rig from this figure file (default: figure.json in\n"
    "                   the resources, else the built-in figure)\n"
    "  --write-figure FILE  write the figure in use as a figure file, and exit\n"
    "  --import DRAWING DIR  make a layered drawing (.ora, or a folder of PNG layers) into a\n"
    "                   figure folder DIR (figure.json and a PNG a part) and exit; then\n"
    "                   run it with --resources DIR\n"
    "  --hotkey 'KEYS ACTION'  keys that act while another window has the focus\n"
    "                   (repeatable): KEYS such as ctrl+shift+1, alt+f5 or pause, then\n"
    "                   expression NAME, hold NAME, talk, mute or key K (see the README)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Controls:\n"
    "  Escape           quit\n"
    "  F1               settings: the voice, the microphone, the background, kept for next time\n"
    "  Space            knock the figure about\n"
    "  F                freeze or release the easing back to the rest pose\n"
    "  N, M             raise or lower eyebrow 1, eyebrow 2\n"
    "  1 to 9, 0        switch to the expressions in the order of their names; 0: none\n"
    "  left button      arm A reaches for the pointer\n"
    "  right button     arm B mirrors arm A's reach\n"
    "  middle button    arm B copies arm A's reach\n"
    "\n"
    "Settings: every option but --help, --version, --list-devices, --config, --save, --render,\n"
    "--seconds, --script, --cues, --cues-format, --say, --import and --write-figure may stand in\n"
    "the settings file, one a line, as 'name = value' or 'name'; '#' starts a comment. The\n"
    "command line overrides the file. The file is looked for in\n";

static const char RENDERUSAGE[] =
    "Usage: figure-render FILE [--seconds N] [--resources DIR] [--voice FILE]\n"
    "                     [--background RRGGBB|transparent] [--config FILE] [--save]\n";

static const char RENDERHELP[] =
    "Draws the figure speaking its clip into the video file FILE (.mp4, .webm or .mov) faster\n"
    "than real time, and exits; no window, no sound card. 'figure --render FILE' starts it.\n"
    "It takes figure's options and settings file (figure --help); --render FILE names the\n"
    "file too.\n";

static const char RENDERLICENCE[] =
    "figure-render links FFmpeg's libraries, which Debian builds with GPL-licensed parts (x264):\n"
    "it is distributed under the terms of the GNU General Public License, version 2 or later.\n";

// The usage, and where to read more.
static std::string usage() {
    return std::string(renderprogram ? RENDERUSAGE : USAGE) + "Try '" +
           (renderprogram ? "figure-render" : "figure") + " --help' for more.\n";
}

enum { START = -1, BADVALUE = -2 };

struct Option {
    const char *name;
    const char *takes; // what the value must be, for the usage error; null: no value
    // Stores the value; returns START to go on, BADVALUE, or a status to end with.
    int (*apply)(const char *value, FILE *out);
};

static int sethelp(const char *, FILE *out) {
    fputs(renderprogram ? RENDERUSAGE : USAGE, out);
    if (renderprogram) {
        fputs(RENDERHELP, out);
        return 0;
    }
    fputs(HELP, out);
    std::string path = settingspath();
    fprintf(out, "  %s\n", SETTINGSPLACE);
    if (!path.empty()) fprintf(out, "  here: %s\n", path.c_str());
    return 0;
}

static int setversion(const char *, FILE *out) {
    if (renderprogram) {
        fputs("figure-render " FIGURE_VERSION "\n", out);
        fputs(RENDERLICENCE, out);
        return 0;
    }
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

// A whole number from 0 to `most` into `n`: START, or BADVALUE leaving `n` as it was.
static int wholeupto(const char *value, long most, int &n) {
    if (!isdigit((unsigned char)*value)) return BADVALUE; // strtol would take spaces and signs
    char *end;
    long x = strtol(value, &end, 10);
    if (*end || x > most) return BADVALUE;
    n = (int)x;
    return START;
}

static int setthreshold(const char *value, FILE *) {
    return wholeupto(value, 32767, options.threshold);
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

static int setconfig(const char *value, FILE *) {
    options.config = value;
    return START;
}

static int setsave(const char *, FILE *) {
    options.save = true;
    return START;
}

static int setrender(const char *value, FILE *) {
    options.render = value;
    return START;
}

static int setseconds(const char *value, FILE *) {
    char *end;
    double x = strtod(value, &end);
    if (*end || !(x > 0) || x > 86400) return BADVALUE; // a day at most: frame counts stay ints
    options.seconds = x;
    return START;
}

static int setexpressionname(const char *value, FILE *) {
    options.expression = value; // checked against the folders once they are found
    return START;
}

static int setbounce(const char *value, FILE *) {
    return wholeupto(value, 200, options.bounce);
}

static int setscript(const char *value, FILE *) {
    options.script = value;
    return START;
}

static int setcontrol(const char *value, FILE *) {
    if (!isdigit((unsigned char)*value)) return BADVALUE;
    char *end;
    long port = strtol(value, &end, 10);
    if (*end || port < 1 || port > 65535) return BADVALUE;
    options.control = (int)port;
    return START;
}

static int setcontroltoken(const char *value, FILE *) {
    options.controltoken = value;
    return START;
}

// An origin as a browser sends it: scheme://host[:port], a slash at the end allowed. "null",
// which sandboxed pages and files send, is never one.
static int setcontrolorigin(const char *value, FILE *) {
    const char *host = strstr(value, "://");
    if (!host || host == value || strspn(value, "abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") !=
                                          (size_t)(host - value))
        return BADVALUE;
    host += 3;
    const char *slash = strchr(host, '/');
    if (!*host || *host == '/' || (slash && slash[1]) || strpbrk(host, " \t?#@"))
        return BADVALUE;
    options.controlorigins.push_back(value);
    return START;
}

static int setcues(const char *, FILE *) {
    options.cues = true;
    return START;
}

static int setcuesformat(const char *value, FILE *) {
    if (strcmp(value, "tsv") != 0 && strcmp(value, "json") != 0) return BADVALUE;
    options.cuesjson = strcmp(value, "json") == 0;
    return START;
}

static int setmouth(const char *value, FILE *) {
    if (strcmp(value, "open") != 0 && strcmp(value, "shapes") != 0) return BADVALUE;
    options.shapes = strcmp(value, "shapes") == 0;
    options.mouthchosen = true;
    return START;
}

static int setsay(const char *value, FILE *) {
    options.say = value;
    return START;
}

static int setsayvoice(const char *value, FILE *) {
    options.sayvoice = value;
    return START;
}

static int setfigure(const char *value, FILE *) {
    options.figure = value;
    return START;
}

static int setwritefigure(const char *value, FILE *) {
    options.writefigure = value;
    return START;
}

static int setimport(const char *value, FILE *) {
    options.importdrawing = value;
    options.importdir = nullptr; // the next word
    return START;
}

static int sethotkey(const char *value, FILE *) {
    options.hotkeys.push_back(value); // read with the expressions' names, once they are found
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
    {"control", "a port from 1 to 65535", setcontrol},
    {"control-token", "a text", setcontroltoken},
    {"control-origin", "a web page's origin, such as http://localhost:8000", setcontrolorigin},
    {"config", "a settings file", setconfig},
    {"save", nullptr, setsave},
    {"render", "a video file: .mp4, .webm or .mov", setrender},
    {"seconds", "a number of seconds above 0, at most 86400", setseconds},
    {"expression", "an expression's name", setexpressionname},
    {"bounce", "a number of pixels from 0 to 200", setbounce},
    {"script", "a script file", setscript},
    {"cues", nullptr, setcues},
    {"cues-format", "tsv or json", setcuesformat},
    {"mouth", "open or shapes", setmouth},
    {"say", "a text to speak", setsay},
    {"say-voice", "an espeak-ng voice, such as en-us or de", setsayvoice},
    {"figure", "a figure file", setfigure},
    {"write-figure", "a file to write the figure into", setwritefigure},
    {"import", "a layered drawing and a folder to write", setimport},
    {"hotkey", "keys and an action, such as 'ctrl+shift+1 expression NAME'", sethotkey},
    {"help", nullptr, sethelp},
    {"version", nullptr, setversion},
};

// A window on the desktop has nothing behind it to show through; the page has the browser's
// compositing, and a render's video formats (but .mp4) carry alpha.
static bool transparentworks() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return options.render != nullptr;
#endif
}

static const size_t COUNT = sizeof OPTIONS / sizeof *OPTIONS;

// Options that act on this start only, never read from the settings file nor saved to it.
static bool commandonly(const Option &option) {
    for (const char *name :
         {"help", "version", "list-devices", "config", "save", "render", "seconds", "script",
          "cues", "cues-format", "say", "import", "write-figure"})
        if (strcmp(option.name, name) == 0) return true;
    return false;
}

// Options given more than once add up: each is a line of its own in the settings file.
static bool repeatable(const Option &option) {
    return strcmp(option.name, "hotkey") == 0 || strcmp(option.name, "control-origin") == 0;
}

// The option of exactly that name: getopt_long would also take an abbreviation.
static const Option *findoption(const char *name, size_t length) {
    for (const Option &option : OPTIONS)
        if (strlen(option.name) == length && strncmp(option.name, name, length) == 0)
            return &option;
    return nullptr;
}

int videoformat(const char *path) {
    static const char *const EXTENSIONS[] = {".mp4", ".webm", ".mov"}; // in the order of Video
    const char *dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/')) return -1;
    for (int i = 0; i < 3; i++)
        if (strcasecmp(dot, EXTENSIONS[i]) == 0) return i;
    return -1;
}

// Said alone, without the usage: the request is fine, the build lacks the renderer.
static const char NOTBUILT[] =
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    "--render is not in this build: videos are made by figure-render, on Linux";
#else
    "--render is not in this build: it was built without FFmpeg's libraries; install "
    "libavformat-dev libavcodec-dev libswscale-dev libswresample-dev and build again";
#endif

// What is wrong with the render asked for, or nothing: the reason for a usage error.
static std::string renderproblem() {
    if (!options.render && renderprogram)
        return "figure-render writes a video file: figure-render FILE.mp4 (or .webm, .mov)";
    if (!options.render)
        return options.seconds >= 0 ? "--seconds sets the length of a render" : "";
#ifndef FIGURE_RENDER
    return NOTBUILT;
#endif
    if (videoformat(options.render) < 0)
        return "--render writes .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mov (ProRes 4444 "
               "and PCM) files, not '" + quote(options.render) + "'";
    if (options.mic) return "a render speaks the clip: --mic does not go with --render";
    if (options.transparent && videoformat(options.render) == MP4)
        return "H.264 has no alpha: a transparent render goes to .webm (VP9) or .mov (ProRes "
               "4444)";
    return "";
}

// What is wrong with the control server asked for, or null.
static const char *controlproblem() {
    if (!options.control) return nullptr;
#ifndef FIGURE_CONTROL
    return "--control is not in this build: it was built without Boost.Beast and nlohmann-json";
#endif
    if (options.render) return "--control drives the window: it does not go with --render";
    return nullptr;
}

// What is wrong with the voice's cues or speech asked for, or null: the reason for a usage error.
static const char *voiceproblem() {
    if (options.cuesjson && !options.cues) return "--cues-format sets the format of --cues";
    if (options.cues && options.mic) return "--cues reads a clip or a text: not --mic";
    if (options.cues && options.render) return "--cues prints the cues and exits: not --render";
    if (!options.say) return nullptr;
    if (options.mic || options.voice) return "--say speaks a text: not --voice nor --mic";
    return speechmissing();
}

// An argument that is not an option but names a WAV clip, whatever the case of its ending.
static bool isclip(const char *arg) {
    size_t length = strlen(arg);
    return strncmp(arg, "--", 2) != 0 && length > 4 &&
           SDL_strcasecmp(arg + length - 4, ".wav") == 0;
}

static int setimportdir(const char *value, FILE *) {
    options.importdir = value;
    return START;
}

// The folder after --import DRAWING.
static const Option IMPORTDIR = {"import", nullptr, setimportdir};

// What a word that is not an option stands for, or null: the folder right after --import
// DRAWING, a WAV file is the voice (a clip dropped on the program's icon), and figure-render
// takes any other word as the video file to write.
static const Option *loneword(const char *word) {
    const char *name = nullptr;
    if (options.importdrawing && !options.importdir) return &IMPORTDIR;
    if (isclip(word) && !options.voice)
        name = "voice";
    else if (renderprogram && !isclip(word) && word[0] != '-' && !options.render)
        name = "render";
    return name ? findoption(name, strlen(name)) : nullptr;
}

static int usageerror(FILE *err, const char *problem, const char *what) {
    fprintf(err, "figure: %s '%s'\n%s", problem, quote(what).c_str(), usage().c_str());
    return 2;
}

// One option as the command line gave it, kept to be applied again over the settings file.
struct Given {
    const Option *option;
    const char *value;
};

// What a refused word of the command line was: an option without its value, a flag with one, an
// unknown or abbreviated name, or no option at all.
static int wordproblem(FILE *err, const char *word, bool missing) {
    if (strncmp(word, "--", 2) != 0 || word[2] == '\0')
        return usageerror(err, "unexpected argument", word);
    const char *equals = strchr(word + 2, '=');
    size_t length = equals ? (size_t)(equals - word - 2) : strlen(word + 2);
    const Option *option = findoption(word + 2, length);
    if (!option) return usageerror(err, "unknown option", word);
    if (option->takes && (missing || !equals)) return usageerror(err, "missing value for", word);
    if (!option->takes && equals) return usageerror(err, "no value is taken by", word);
    return usageerror(err, "unknown option", word);
}

// Reads the command line, applying each option as it comes so that the first problem, in the
// order of the words, is the one reported, and --help answers before later ones.
static int readcommandline(int argc, char *argv[], FILE *out, FILE *err,
                           std::vector<Given> &given) {
    struct option longs[COUNT + 1] = {};
    for (size_t i = 0; i < COUNT; i++)
        longs[i] = {OPTIONS[i].name, OPTIONS[i].takes ? required_argument : no_argument, nullptr,
                    (int)i};
    optind = 0; // a fresh scan, also when the tests parse again
    opterr = 0; // the messages are ours
    int at = 1; // the word getopt_long is about to read; every option takes whole words
    // "+": the first word that is not an option ends the scan; ":": a missing value is told
    // apart from an unknown option.
    for (int found;; at = optind) {
        found = getopt_long(argc, argv, "+:", longs, nullptr);
        if (found == -1) {
            // getopt_long stops at "--" and at the first word that is not an option.
            const Option *lone = at < argc ? loneword(argv[at]) : nullptr;
            if (!lone) break;
            lone->apply(argv[at], out);
            given.push_back({lone, argv[at]});
            optind = at + 1; // and the scan goes on after it
            continue;
        }
        const char *word = argv[at];
        if (found == '?' || found == ':') return wordproblem(err, word, found == ':');
        const Option &option = OPTIONS[found];
        const char *equals = strchr(word, '=');
        size_t length = equals ? (size_t)(equals - word - 2) : strlen(word + 2);
        if (findoption(word + 2, length) != &option) return usageerror(err, "unknown option", word);
        if (option.takes && !*optarg) return usageerror(err, "missing value for", word);
        int status = option.apply(optarg, out);
        if (status == BADVALUE) {
            char problem[100];
            snprintf(problem, sizeof problem, "--%s takes %s, not", option.name, option.takes);
            return usageerror(err, problem, optarg);
        }
        if (status != START) return status;
        given.push_back({&option, optarg});
    }
    if (at < argc) return usageerror(err, "unexpected argument", argv[at]);
    return START;
}

// The file's settings, which the options' text values point into until the next parse.
static std::vector<Setting> filesettings;

// Applies the settings file at `path`. A missing file is no file unless --config named it. With
// --save, the lines of the names given are left unread: they are about to be replaced, and a
// bad one among them must not stop its own repair.
static int readsettingsfile(const std::string &path, bool chosen, const std::vector<Given> &given,
                            FILE *out, FILE *err) {
    bool found;
    std::string error;
    std::string where = quote(path.c_str());
    Reading reading = readsettings(path, filesettings, found, error);
    if (reading == TOOLARGE) {
        fprintf(err, "%s: %s: a settings file holds a few lines of options\n", where.c_str(),
                error.c_str());
        return 2;
    }
    if (reading == UNREADABLE || (!found && chosen && !options.save)) {
        fprintf(err, "figure: cannot read the settings file %s: %s\n", where.c_str(),
                reading == UNREADABLE ? error.c_str() : strerror(ENOENT));
        return 1;
    }
    for (const Setting &s : filesettings) {
        std::string name = quote(s.name.c_str()), value = quote(s.value.c_str());
        const Option *option = findoption(s.name.c_str(), s.name.size());
        const char *at = where.c_str();
        bool replaced = false;
        for (const Given &g : given) replaced = replaced || (options.save && g.option == option);
        if (replaced) continue;
        if (s.name.find('\0') != std::string::npos || s.value.find('\0') != std::string::npos) {
            fprintf(err, "%s:%d: a NUL byte in the line\n", at, s.line);
        } else if (!option || commandonly(*option)) {
            fprintf(err, "%s:%d: unknown setting '%s'\n", at, s.line, name.c_str());
        } else if (!option->takes && s.hasvalue) {
            fprintf(err, "%s:%d: %s takes no value, not '%s'\n", at, s.line, name.c_str(),
                    value.c_str());
        } else if (option->takes && s.value.empty()) {
            fprintf(err, "%s:%d: missing value for '%s'\n", at, s.line, name.c_str());
        } else if (option->apply(option->takes ? s.value.c_str() : nullptr, out) == BADVALUE) {
            fprintf(err, "%s:%d: %s takes %s, not '%s'\n", at, s.line, name.c_str(),
                    option->takes, value.c_str());
        } else {
            continue;
        }
        return 2;
    }
    return START;
}

// Writes the options given on the command line into the settings file at `path`.
static int save(const std::string &path, const std::vector<Given> &given, FILE *err) {
    if (path.empty()) {
        fprintf(err, "figure: there is no settings file to save to: set HOME or pass --config "
                     "FILE\n");
        return 1;
    }
    std::vector<Setting> settings;
    for (const Given &g : given) {
        if (commandonly(*g.option)) continue;
        if (g.value && strpbrk(g.value, "\r\n"))
            return usageerror(err, "a line break cannot be saved in", g.value);
        Setting setting{g.option->name, g.value ? g.value : "", g.value != nullptr, 0};
        bool replaced = false; // the last one given wins, as it does on the command line
        for (Setting &s : settings)
            if (s.name == setting.name && !repeatable(*g.option)) s = setting, replaced = true;
        if (!replaced) settings.push_back(setting);
    }
    std::string error;
    if (!savesettings(path, settings, error)) {
        fprintf(err, "figure: cannot write the settings file %s: %s\n", quote(path.c_str()).c_str(),
                error.c_str());
        return 1;
    }
    fprintf(err, "figure: saved the settings to %s\n", path.c_str());
    return START;
}

int parseoptions(int argc, char *argv[], FILE *out, FILE *err) {
    options = Options{};
    std::vector<Given> given;
    int status = readcommandline(argc, argv, out, err, given);
    if (status != START) return status;
    // The settings file first, then the command line over it.
    std::string path = options.config ? options.config : settingspath();
    bool chosen = options.config != nullptr;
    bool saving = options.save;
    options = Options{};
    options.save = saving;
    if (!path.empty() && (status = readsettingsfile(path, chosen, given, out, err)) != START)
        return status;
    for (const Given &g : given) g.option->apply(g.value, out);
    // What cannot start is refused before anything is saved.
    if (options.transparent && !transparentworks()) {
        fprintf(err,
                "figure: --background transparent works only where the frames are composited: "
                "in the page (?background=transparent) and in renders\n%s",
                usage().c_str());
        return 2;
    }
    std::string problem = renderproblem();
    if (!problem.empty()) {
        fprintf(err, "figure: %s\n%s", problem.c_str(),
                problem == NOTBUILT ? "" : usage().c_str());
        return 2;
    }
    if (const char *problem = controlproblem()) {
        fprintf(err, "figure: %s\n%s", problem, usage().c_str());
        return 2;
    }
#ifndef FIGURE_IMPORT
    if (options.importdrawing) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
        fprintf(err, "figure: --import is not in this build: drawings are imported by the Linux "
                     "build\n");
#else
        fprintf(err, "figure: --import is not in this build: it was built without libzip and "
                     "pugixml; install libzip-dev libpugixml-dev and build again\n");
#endif
        return 2;
    }
#endif
    if (options.importdrawing && !options.importdir) {
        fprintf(err, "figure: --import takes a drawing and the folder to write: figure --import "
                     "DRAWING DIR\n%s", usage().c_str());
        return 2;
    }
    if (const char *problem = voiceproblem()) {
        fprintf(err, "figure: %s\n%s", problem, usage().c_str());
        return 2;
    }
    // The window program hands a render to figure-render with the same words, which saves
    // them: once, and only where the render can start.
    bool handedover = options.render && !renderprogram;
    if (saving && !handedover && (status = save(path, given, err)) != START) return status;
    keepsaved();
    // Spoken text has its phonemes' exact shapes: the mouth takes them unless told otherwise.
    if (options.say && !options.mouthchosen) options.shapes = true;
    return START;
}

static bool sametext(const char *a, const char *b) {
    return a == b || (a && b && strcmp(a, b) == 0);
}

// The shortest decimal text that reads back as the same float.
static std::string floattext(float x) {
    char text[32];
    for (int digits = 1; digits <= 9; digits++) {
        snprintf(text, sizeof text, "%.*g", digits, (double)x);
        if ((float)strtod(text, nullptr) == x) break;
    }
    return text;
}

std::vector<Setting> changedsettings(const Options &now, const Options &was) {
    std::vector<Setting> settings;
    auto text = [&](const char *name, const char *value, const char *before) {
        if (!sametext(value, before))
            settings.push_back({name, value ? value : "", true, 0, value == nullptr});
    };
    text("resources", now.resources, was.resources);
    text("voice", now.voice, was.voice);
    // One line says which voice: "mic-device = NAME" (it implies the microphone), "mic", or
    // neither for the clip.
    if (now.mic != was.mic || !sametext(now.micdevice, was.micdevice)) {
        settings.push_back({"mic", "", false, 0, !now.mic || now.micdevice});
        settings.push_back({"mic-device", now.micdevice ? now.micdevice : "", true, 0,
                            !now.mic || !now.micdevice});
    }
    if (now.sensitivity != was.sensitivity)
        settings.push_back({"sensitivity", floattext(now.sensitivity), true, 0});
    if (now.threshold != was.threshold)
        settings.push_back({"threshold", std::to_string(now.threshold), true, 0});
    if (now.hotkeys != was.hotkeys) {
        for (const std::string &hotkey : now.hotkeys) settings.push_back({"hotkey", hotkey, true, 0});
        if (now.hotkeys.empty()) settings.push_back({"hotkey", "", true, 0, true});
    }
    if (now.background != was.background && !now.transparent) {
        char colour[8];
        snprintf(colour, sizeof colour, "%06X", (unsigned)(now.background & 0xFFFFFF));
        settings.push_back({"background", colour, true, 0});
    }
    return settings;
}

bool savechanges(std::string &path, std::string &error) {
    path = options.config ? options.config : settingspath();
    if (path.empty()) {
        error = "there is no settings file to save to: set HOME or start with --config FILE";
        return false;
    }
    std::vector<Setting> settings = changedsettings(options, savedoptions);
    for (const Setting &s : settings)
        if (s.value.find_first_of("\r\n") != std::string::npos) {
            error = "a line break cannot be saved in '" + s.value + "'";
            return false;
        }
    if (!savesettings(path, settings, error)) return false;
    keepsaved();
    return true;
}
