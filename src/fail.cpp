// Failure reporting: how a start that cannot go on ends.
#include "fail.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fail(const char *hint, const char *format, ...) {
    fputs("figure: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, ": %s. %s\n", SDL_GetError(), hint);
    exit(1);
}
