// The console on Windows: the standard streams of a program of the GUI subsystem.
#pragma once

#include <cstdio>

#ifdef _WIN32
// A program of the GUI subsystem started from a console, with nothing redirected, has no
// standard output or error: they are joined to the console of the program that started it.
void attachconsole();
// True when standard error leads nowhere (double-clicked: no console, nothing redirected).
bool stderrnowhere();
// Where the command line's errors go: standard error, or, when it leads nowhere, a temporary file
// that showerrors puts in a message box.
FILE *errorsink();
// Shows the first line the sink received in a message box, if it is not standard error.
void showerrors(FILE *sink);
// Shows one line of error in a message box and waits for it to be closed.
void showerror(const char *line);
#else
// Elsewhere a program always has its standard streams.
inline void attachconsole() {}
inline FILE *errorsink() {
    return stderr;
}
inline void showerrors(FILE *) {}
#endif
