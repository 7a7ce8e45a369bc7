// Failure reporting: how a start that cannot go on ends.
#include "fail.h"

#include <SDL.h>
#ifdef _WIN32
#include "console.h"
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const size_t QUOTED = 60; // characters

std::string quote(const char *text) {
    std::string quoted;
    size_t characters = 0;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        bool first = (*c & 0xC0) != 0x80; // a UTF-8 sequence's first byte
        if (first && characters++ == QUOTED) return quoted + "\u2026";
        // A control character, or one of the C1 controls in UTF-8 (U+0080 to U+009F), would
        // break the line or drive the terminal: it is shown by its code.
        bool c1 = *c == 0xC2 && c[1] >= 0x80 && c[1] <= 0x9F;
        if (*c < 0x20 || *c == 0x7F || c1) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", c1 ? *++c : *c);
            quoted += code;
        } else {
            quoted += (char)*c;
        }
    }
    return quoted;
}

[[noreturn]] static void failline(const char *hint, const std::string &what,
                                  const std::string &reason) {
    failwith((what + ": " + reason + ". " + hint).c_str());
}

void failwith(const char *reason) {
    std::string line = std::string("figure: ") + reason;
#ifdef _WIN32
    // Double-clicked, the program has nowhere to print: the reason goes into a box. A test or a
    // terminal redirects standard error and gets the line, and no box waits for a click.
    if (stderrnowhere()) {
        showerror(line.c_str());
        exit(1);
    }
#endif
    fprintf(stderr, "%s\n", line.c_str());
    exit(1);
}

void fail(const char *hint, const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    std::string what(vsnprintf(nullptr, 0, format, args), '\0');
    vsnprintf(&what[0], what.size() + 1, format, again);
    va_end(again);
    va_end(args);
    failline(hint, what, SDL_GetError());
}

std::string namedreason(const char *name) {
    std::string reason = SDL_GetError(), quoted = quote(name);
    size_t length = strlen(name);
    for (size_t at = 0; length && (at = reason.find(name, at)) != std::string::npos;
         at += quoted.size())
        reason.replace(at, length, quoted);
    return reason;
}

void failnamed(const char *hint, const char *what, const char *name) {
    failline(hint, std::string(what) + " " + quote(name), namedreason(name));
}
