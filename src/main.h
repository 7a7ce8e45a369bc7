// The entry and the main loop, with the event pump that turns input into the window flags.
#pragma once

#include <SDL.h>

#include <string>

struct Command;

int SDL_main(int argc, char *argv[]);
// Drains the event queue through handleevent.
void handleevents();
// What one event does: a key, a button, the pointer, a close request. A key from a script or a
// network client comes through here too, as an SDL_KEYDOWN event.
void handleevent(const SDL_Event &event);
void eventkeydown(const SDL_Event &event);
void eventkeyup(const SDL_Event &event);
// Does what a script line or a network client asks, at clock time `now` (the window's tick
// count, a render's frame clock): a key or a button exactly as the event pump does it. Returns
// why it could not, or an empty text.
std::string docommand(const Command &command, Uint32 now);
