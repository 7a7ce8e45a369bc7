// Hotkeys: key combinations that act while another window has the focus, grabbed from the
// desktop (X11 and XWayland through Xlib, Windows through RegisterHotKey) and turned into the
// commands every other input becomes.
#pragma once

#include "command.h"

#include <SDL.h>

#include <string>
#include <vector>

// The modifiers of a combination, as bits.
enum { CTRL = 1, SHIFT = 2, ALT = 4, SUPER = 8 };

struct Hotkey {
    unsigned mods;    // CTRL, SHIFT, ALT, SUPER
    int key;          // index of the key in the table of names
    std::string keys; // the combination as written back: "ctrl+shift+1"
    enum Action { EXPRESSION, HOLD, TALK, MUTE, KEY } action;
    std::string name; // EXPRESSION, HOLD: the expression; KEY: the key's name
    int scancode;     // KEY: the figure's own key
    std::string text; // the whole binding as the settings file holds it
    bool down;        // held now (a press seen, its release not yet)
    bool grabbed;     // the desktop gives it to us
};

// The bindings in use, in the order of the settings.
extern std::vector<Hotkey> hotkeys;

// Reads a combination such as "ctrl+shift+1", "Alt+F5" or "pause": modifiers (ctrl, shift, alt,
// super; any order and case) then one key. False, with the reason, for an unknown name, a
// modifier alone or twice, or nothing.
bool parsecombo(const std::string &text, Hotkey &hotkey, std::string &error);
// Reads one binding, "COMBO ACTION [ARGUMENT]": expression NAME, hold NAME, talk, mute or key K.
// False, with the reason, for a bad one.
bool parsehotkey(const std::string &text, Hotkey &hotkey, std::string &error);
// Reads every binding of `texts` into `table`; an expression must be among `expressions` (the
// folders' names, or "base"). False, with one line naming the binding (both of them for a
// combination bound twice), for the first that cannot be had.
bool readhotkeys(const std::vector<std::string> &texts, const std::vector<std::string> &expressions,
                 std::vector<Hotkey> &table, std::string &error);
// The binding for a key the settings window saw pressed (an SDL scancode and SDL's modifiers),
// the combination as parsecombo reads it; empty for a modifier alone or a key without a name.
std::string combotext(SDL_Scancode scancode, Uint16 mod);
// The actions as the settings window offers them.
extern const char *const ACTIONNAMES[5];

// Grabs every binding of `hotkeys` from the desktop (`window` is the figure's, where Windows
// sends the presses). What cannot be had is said in one line on stderr, kept for hotkeyproblem,
// and the rest work.
// A talk binding makes the mouth push-to-talk (gate.pushtotalk).
void hotkeysstart(SDL_Window *window);
// Lets go of every grab.
void hotkeysstop();
// Replaces the bindings with `table` (as readhotkeys gives it) and grabs them again.
void hotkeysreplace(const std::vector<Hotkey> &table);
// Why some hotkeys do not work, or empty.
const std::string &hotkeyproblem();
// Takes a window-manager event that is a hotkey's (Windows' WM_HOTKEY); false for others.
bool hotkeyevent(const SDL_Event &event);

// One press or release of a binding.
struct HotkeyPress {
    int index; // in hotkeys
    bool down;
};
// The next press or release since the last frame, in order; false when none is left.
bool hotkeynext(HotkeyPress &press);
// What a press or release of binding `hotkey` asks of the figure; false where it asks nothing
// (the release of a toggle, a key pressed again while held).
bool hotkeycommand(const Hotkey &hotkey, bool down, Command &command);
