// The settings window's Hotkeys section: the bindings in use, and new ones set by pressing them.
#pragma once

#include <SDL.h>

// Draws the section, below its heading, into the settings window's ImGui frame.
void hotkeypanel();
// Takes a key pressed in the settings window while Set waits for one (Escape gives up); false
// for every other event.
bool hotkeycapture(const SDL_Event &event);
