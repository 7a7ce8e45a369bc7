// Preloaded into the real program by the settings window's test, to drop files on the figure's
// window as a file manager does: SDL turns a drop (XDND on X11) into SDL_DROPFILE events, and
// this pushes the same events. The test writes the paths, one a line, into a file named by
// DROPSHIM_FILE (a rename, so it is whole); the next time the program polls for events the
// file is read, removed and its paths queued as drops on the window titled "hello window".
#include <SDL.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Uint32 figurewindow() {
    for (Uint32 id = 1; id < 16; id++) {
        SDL_Window *window = SDL_GetWindowFromID(id);
        if (window && strcmp(SDL_GetWindowTitle(window), "hello window") == 0) return id;
    }
    return 0;
}

void pushdrops(const char *request) {
    FILE *file = fopen(request, "rb");
    if (!file) return;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    remove(request);
    Uint32 window = figurewindow();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(text.substr(at, end - at).c_str());
        event.drop.windowID = window;
        SDL_PushEvent(&event);
        at = end + 1;
    }
}

} // namespace

extern "C" int SDL_PollEvent(SDL_Event *event) {
    static auto real = reinterpret_cast<int (*)(SDL_Event *)>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    static const char *request = getenv("DROPSHIM_FILE");
    if (request) pushdrops(request);
    return real(event);
}
