// Scripts: a timeline of input read from a file, "SECONDS ACTION [ARGUMENTS]" a line, handed to
// the program frame by frame as the commands a key, a button or the pointer becomes.
#include "script.h"

#include "app.h"
#include "fail.h"
#include "options.h"
#include "readfile.h"
#include "speech.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The script of --script; a default Script has no cues, and playscript moves its `next` and
// `glide` indices forward as frames pass.
Script script;

// As milliseconds a day is 86,400,000, so a cue time plus a sound's length stays under
// 172,800,000, far inside a Uint32.
static const double LONGEST = 86400; // a day, as --seconds: the clock stays in range

// How long `samples` at `rate` last, in milliseconds, rounded up; at most a day.
static Uint32 millis(double samples, int rate) {
    // For example, 22050 samples at 22050 Hz give 1000 ms, and one sample at 44100 Hz rounds up to
    // 1 ms; a rate of zero or less gives 0.
    double ms = rate > 0 ? std::ceil(samples * 1000.0 / rate) : 0;
    // A NaN fails `ms >= 0` and, like anything over a day, becomes the cap.
    return ms >= 0 && ms <= LONGEST * 1000 ? (Uint32)ms : (Uint32)(LONGEST * 1000);
}

// Pairs a word a script may use with an SDL scancode or mouse button number.
struct Name {
    const char *name;
    int value;
};

static const Name KEYS[] = {
    {"space", SDL_SCANCODE_SPACE}, {"f", SDL_SCANCODE_F},   {"n", SDL_SCANCODE_N},
    {"m", SDL_SCANCODE_M},         {"0", SDL_SCANCODE_0},   {"1", SDL_SCANCODE_1},
    {"2", SDL_SCANCODE_2},         {"3", SDL_SCANCODE_3},   {"4", SDL_SCANCODE_4},
    {"5", SDL_SCANCODE_5},         {"6", SDL_SCANCODE_6},   {"7", SDL_SCANCODE_7},
    {"8", SDL_SCANCODE_8},         {"9", SDL_SCANCODE_9},   {"escape", SDL_SCANCODE_ESCAPE},
};

static const Name BUTTONS[] = {
    {"left", SDL_BUTTON_LEFT}, {"right", SDL_BUTTON_RIGHT}, {"middle", SDL_BUTTON_MIDDLE}};

// Case-insensitive, so "SPACE" and "Left" match; -1 cannot be confused with a found value, as SDL
// scancodes and button numbers are positive.
template <size_t N> static int lookup(const Name (&table)[N], const std::string &word) {
    for (const Name &n : table)
        if (SDL_strcasecmp(n.name, word.c_str()) == 0) return n.value;
    return -1;
}

// A whole number from `low` to `high`, or -1.
static int whole(const std::string &word, int low, int high) {
    // The leading digit rejects the signs and blanks strtol would accept, and nine digits at most
    // keep the value below 1e9, so neither long nor int overflows; "12x" leaves `end` on 'x' and
    // gives -1.
    if (word.empty() || !isdigit((unsigned char)word[0]) || word.size() > 9) return -1;
    char *end;
    long n = strtol(word.c_str(), &end, 10);
    return *end || n < low || n > high ? -1 : (int)n;
}

// The rest of a line after `words` words, without the blanks around it.
static std::string rest(const std::string &line, int words) {
    size_t at = 0;
    // Each pass skips the blanks before a word and then the word; a line with fewer words gives an
    // empty text.
    for (int i = 0; i < words; i++) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    at = line.find_first_not_of(" \t", at);
    // Trailing '\r' is dropped too, so a CRLF line gives the same text; blanks inside are kept, as
    // in "1 say hello  world".
    size_t last = line.find_last_not_of(" \t\r");
    return at == std::string::npos || last < at ? "" : line.substr(at, last - at + 1);
}

// Where a clip named in the script lies: a relative path starts from the script's folder.
static std::string besidescript(const std::string &scriptpath, const std::string &file) {
    // Callers pass a non-empty `file`, as the voice branch checks before calling.
    bool absolute = file[0] == '/';
#ifdef _WIN32
    // On Windows a backslash root or a drive letter such as "C:" also counts as absolute.
    absolute = absolute || file[0] == '\\' || (file.size() > 1 && file[1] == ':');
#endif
    // Either separator ends the folder: "demo/run.txt" with "hi.wav" gives "demo/hi.wav"; a script
    // path with no folder leaves `file` as written.
    size_t slash = scriptpath.find_last_of("/\\");
    if (absolute || slash == std::string::npos) return file;
    return scriptpath.substr(0, slash + 1) + file;
}

// Reads one line's action into `cue`; the problem, or an empty text.
static std::string parseaction(const std::string &path, const std::string &line,
                               const std::vector<std::string> &words,
                               const std::vector<std::string> &expressions, Cue &cue,
                               Uint32 &lasts) {
    // The caller has checked there are at least two words, so words[1] exists.
    const std::string &action = words[1];
    size_t count = words.size() - 2; // arguments
    Command &c = cue.command;
    // Reset first so no field from an earlier cue is carried over; KEY is the default, so a key
    // line only sets `value`.
    c = Command{Command::KEY, 0, 0, 0, {}};
    if (action == "key") {
        // The lookup runs only once `count` is 1, so words[2] exists.
        if (count != 1 || (c.value = lookup(KEYS, words[2])) < 0)
            return "key takes one key: space, f, n, m, escape or 0 to 9";
    } else if (action == "press" || action == "release") {
        c.kind = action == "press" ? Command::PRESS : Command::RELEASE;
        // press takes a button and X Y, release only a button.
        size_t wanted = action == "press" ? 3 : 1;
        if (count != wanted || (c.value = lookup(BUTTONS, words[2])) < 0)
            return action == "press" ? "press takes a button (left, right or middle) and the "
                                       "pointer's place, X Y"
                                     : "release takes a button: left, right or middle";
        if (wanted == 3) {
            // An X or Y out of range becomes -1 here and is reported once, after the branches.
            c.x = whole(words[3], 0, SCREENWIDTH - 1);
            c.y = whole(words[4], 0, SCREENHEIGHT - 1);
        }
    } else if (action == "move") {
        c.kind = Command::MOVE;
        if (count != 2) return "move takes the pointer's place, X Y";
        c.x = whole(words[2], 0, SCREENWIDTH - 1);
        c.y = whole(words[3], 0, SCREENHEIGHT - 1);
    } else if (action == "expression") {
        c.kind = Command::EXPRESSION;
        if (count != 1) return "expression takes one expression's name";
        c.text = words[2];
        // "base" is always accepted alongside the given names.
        bool known = c.text == "base";
        for (const std::string &name : expressions) known = known || name == c.text;
        if (!known) {
            std::string list = "base";
            for (const std::string &name : expressions) list += ", " + quote(name.c_str());
            return "no expression named '" + quote(c.text.c_str()) + "': there are " + list;
        }
    } else if (action == "bounce") {
        c.kind = Command::BOUNCE;
        if (count != 1 || (c.value = whole(words[2], 0, 200)) < 0)
            return "bounce takes a number of pixels from 0 to 200";
    } else if (action == "say") {
        c.kind = Command::SAY;
        // The text is the raw rest of the line rather than the split words, keeping its spacing.
        c.text = rest(line, 2);
        if (c.text.empty()) return "say takes the words to say";
#ifndef FIGURE_SPEECH
        return "say needs espeak-ng, which this build of the program does not have";
#else
        // Spoken once here for its length, as a clip is read: a render lasts to its end.
        Speech speech;
        std::string error;
        if (!speak(c.text.c_str(), options.sayvoice, speech, error))
            return "cannot speak the text: " + error;
        lasts = millis(speech.values.size(), speech.rate);
#endif
    } else if (action == "voice") {
        c.kind = Command::VOICE;
        // The rest of the line, so a file name may hold blanks.
        std::string file = rest(line, 2);
        if (file.empty()) return "voice takes a WAV file";
        c.text = besidescript(path, file);
        Clip clip;
        std::string error;
        if (!readclip(c.text.c_str(), clip, error)) return error;
        // For example, a clip.length of 88200 at 44100 Hz gives 44100 samples and 1000 ms.
        lasts = millis(clip.length / 2, clip.spec.freq);
        // The clip is read here only for its length; `c.text` keeps the resolved path.
        freeclip(clip);
    } else {
        return "unknown action '" + quote(action.c_str()) +
               "': key, press, release, move, expression, bounce, say or voice";
    }
    // One check serves both press and move, whichever coordinate failed.
    if ((c.kind == Command::PRESS || c.kind == Command::MOVE) && (c.x < 0 || c.y < 0))
        return "the pointer's place is X from 0 to " + std::to_string(SCREENWIDTH - 1) +
               " and Y from 0 to " + std::to_string(SCREENHEIGHT - 1) +
               ", window pixels from the top left";
    return "";
}

bool parsescript(const std::string &path, const std::string &text,
                 const std::vector<std::string> &expressions, Script &out, std::string &error) {
    // Starting from an empty Script puts `next`, `glide`, `last` and `voices` back at zero.
    out = Script{};
    out.path = path;
    // The time of the last cue read, so equal times pass and only a decrease is refused.
    double previous = 0;
    bool placed = false; // the pointer's last place and time, where a glide starts
    Glide glide = {};
    size_t at = 0;
    // Every line counts, blank or comment, so `number` and cue.line match the file's own line
    // numbers.
    for (int number = 1; at < text.size(); number++) {
        size_t newline = text.find('\n', at);
        if (newline == std::string::npos) newline = text.size();
        std::string line = text.substr(at, newline - at);
        // A byte-order mark, as some editors start a UTF-8 file with, is not part of the line.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        at = newline + 1;
        if (line.find('\0') != std::string::npos) {
            error = quote(path.c_str()) + ":" + std::to_string(number) +
                    ": a NUL byte: a script is text, one line a cue";
            return false;
        }
        std::vector<std::string> words;
        // Splitting on '\r' as well as blanks lets CRLF scripts read like LF ones.
        for (size_t w = line.find_first_not_of(" \t\r"); w != std::string::npos;) {
            size_t end = line.find_first_of(" \t\r", w);
            words.push_back(line.substr(w, end == std::string::npos ? end : end - w));
            w = end == std::string::npos ? end : line.find_first_not_of(" \t\r", end);
        }
        if (words.empty() || words[0][0] == '#') continue;
        auto bad = [&](const std::string &what) {
            error = quote(path.c_str()) + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        char *end;
        double seconds = strtod(words[0].c_str(), &end);
        // The last character must be a digit, which refuses "1.", "inf" and "nan"; `!(seconds >=
        // 0)` refuses negatives and NaN.
        if (*end || !isdigit((unsigned char)words[0].back()) || !(seconds >= 0) ||
            seconds > LONGEST)
            return bad("a line starts with its time, seconds from 0 to 86400, not '" +
                       quote(words[0].c_str()) + "'");
        if (seconds < previous)
            return bad("the time " + quote(words[0].c_str()) +
                       " goes back: the times must not decrease");
        previous = seconds;
        if (words.size() < 2)
            return bad("the time " + quote(words[0].c_str()) + " has no action after it");
        Cue cue;
        // The small subtraction keeps a product a hair above a whole number from rounding up a
        // whole millisecond; 1.5 s gives 1500, and 0.0004 s gives 1.
        cue.at = (Uint32)std::ceil(seconds * 1000 - 1e-6);
        cue.line = number;
        Uint32 lasts = 0;
        std::string problem = parseaction(path, line, words, expressions, cue, lasts);
        if (!problem.empty()) return bad(problem);
        const Command &c = cue.command;
        // A glide needs a known earlier place and a later time; two moves in the same millisecond
        // jump, and the first move of a script glides from nowhere.
        if (c.kind == Command::MOVE && placed && cue.at > glide.from) {
            glide.to = cue.at;
            glide.x1 = c.x;
            glide.y1 = c.y;
            out.glides.push_back(glide);
        }
        // A press also fixes where the next glide starts.
        if (c.kind == Command::MOVE || c.kind == Command::PRESS) {
            placed = true;
            glide = {cue.at, 0, c.x, c.y, 0, 0};
        }
        // Each later sound line replaces voiceend, even one that ends sooner than a sound before
        // it.
        if (c.kind == Command::VOICE || c.kind == Command::SAY) {
            out.voices = true;
            out.voiceend = cue.at + lasts;
        }
        out.last = cue.at;
        out.cues.push_back(cue);
    }
    return true;
}

bool readscript(const char *path, const std::vector<std::string> &expressions, Script &out,
                std::string &error) {
    std::string text, why;
    // Any result but READ fails, a missing file included; SCRIPTLIMIT bounds the size read.
    if (readfile(path, SCRIPTLIMIT, text, why) != READ) {
        error = "figure: cannot read the script " + quote(path) + ": " + why;
        return false;
    }
    return parsescript(path, text, expressions, out, error);
}

void playscript(Script &s, Uint32 clock, Uint32 now, Apply apply) {
    // A frame whose clock jumped hands several cues in file order, and `next` persists, so each
    // cue is handed once.
    for (; s.next < s.cues.size() && s.cues[s.next].at <= clock; s.next++) {
        const Cue &cue = s.cues[s.next];
        std::string problem = apply(cue.command, now);
        if (!problem.empty())
            fprintf(stderr, "figure: %s:%d: %s\n", quote(s.path.c_str()).c_str(), cue.line,
                    problem.c_str());
    }
    while (s.glide < s.glides.size() && s.glides[s.glide].to <= clock) s.glide++;
    // None under way: every glide is past, or the next has not begun; at `clock == from` the move
    // cue has already placed the pointer.
    if (s.glide == s.glides.size() || s.glides[s.glide].from >= clock) return;
    const Glide &g = s.glides[s.glide];
    // `span` is above zero, as glides are made only when `to > from`; long long keeps the products
    // from overflowing, and from 1000 to 2000 with X going 100 to 300, clock 1500 gives 100 + 200
    // * 500 / 1000 = 200.
    long long done = clock - g.from, span = g.to - g.from;
    Command move = {Command::MOVE, 0, (int)(g.x0 + (g.x1 - g.x0) * done / span),
                    (int)(g.y0 + (g.y1 - g.y0) * done / span), {}};
    apply(move, now);
}
