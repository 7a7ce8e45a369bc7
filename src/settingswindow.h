// The settings window: a second window beside the figure's (F1), drawn with Dear ImGui, that
// changes the same option fields the command line and the settings file set; on the page, a
// panel over the figure's canvas.
#pragma once

#include <SDL.h>

#include <string>

// The settings window is open; the loop draws it (drawsettings) only then.
bool settingsopen();
// Opens the window if it is closed, closes it if it is open. False, with the reason on stderr, if
// it cannot be opened.
bool togglesettings();
// Takes the event if it is the settings window's: F1 from either window, and everything aimed at
// the settings window (Escape and its close button hide it); on the page, what ImGui wants of
// the canvas's events (the pointer over the panel, Escape while it has the focus). False for the
// figure's own events.
bool settingsevent(const SDL_Event &event);
// Draws one frame of the settings window; on the page into the figure's frame, before its present.
void drawsettings();
// Shows a line in the settings window, opened if it is closed: why a drop was refused.
void settingsmessage(const std::string &text);
// Closes the window if it is open.
void closesettings();
