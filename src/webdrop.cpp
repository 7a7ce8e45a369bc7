// The page's drops: a file the page's script wrote into the page's file system, handed to the
// event pump as the desktop hands a file dropped on the window.
#include <SDL.h>
#include <emscripten.h>

// Called by the page's script while the program sleeps between frames, as SDL's own handlers of
// the browser's events are, and like them it only queues an event for the next frame's pump.
extern "C" EMSCRIPTEN_KEEPALIVE void figuredrop(const char *path) {
    SDL_Event event = {};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(path);
    if (!event.drop.file) return;
    if (SDL_PushEvent(&event) < 1) SDL_free(event.drop.file); // a full queue or a filtered event
}
