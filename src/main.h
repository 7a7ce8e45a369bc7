// The entry and the main loop, with the event pump that turns input into the window flags.
#pragma once

#include <SDL.h>

int SDL_main(int argc, char *argv[]);
// Drains the event queue through handleevent.
void handleevents();
// What one event does: a key, a button, the pointer, a close request. A key from a script or a
// network client comes through here too, as an SDL_KEYDOWN event.
void handleevent(const SDL_Event &event);
void eventkeydown(const SDL_Event &event);
void eventkeyup(const SDL_Event &event);
