// Failure reporting: how a start that cannot go on ends.
#include "fail.h"

#include <SDL.h>
#ifdef _WIN32
#include "console.h"
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

void fail(const char *hint, const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    std::string what(vsnprintf(nullptr, 0, format, args), '\0');
    vsnprintf(&what[0], what.size() + 1, format, again);
    va_end(again);
    va_end(args);
    failwith((what + ": " + SDL_GetError() + ". " + hint).c_str());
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
