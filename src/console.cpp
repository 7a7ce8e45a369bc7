// The console on Windows: the standard streams of a program of the GUI subsystem.
#include "console.h"

#include <SDL.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <io.h>

static bool nowhere(DWORD stream) {
    HANDLE handle = GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

// A redirected stream (a pipe, a file) is inherited and kept; only the missing ones are joined.
static void reopen(FILE *file, DWORD stream) {
    if (!nowhere(stream) || !freopen("CONOUT$", "w", file)) return;
    SetStdHandle(stream, (HANDLE)_get_osfhandle(_fileno(file)));
}

void attachconsole() {
    if (!nowhere(STD_OUTPUT_HANDLE) && !nowhere(STD_ERROR_HANDLE)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return; // double-clicked: no console to join
    reopen(stdout, STD_OUTPUT_HANDLE);
    reopen(stderr, STD_ERROR_HANDLE);
}

bool stderrnowhere() {
    return nowhere(STD_ERROR_HANDLE);
}

FILE *errorsink() {
    FILE *sink = stderrnowhere() ? tmpfile() : nullptr;
    return sink ? sink : stderr;
}

void showerrors(FILE *sink) {
    if (sink == stderr) return;
    char line[1024] = "";
    rewind(sink);
    if (fgets(line, sizeof line, sink)) {
        line[strcspn(line, "\n")] = '\0';
        showerror(line);
    }
    fclose(sink);
}

void showerror(const char *line) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "figure", line, nullptr);
}
