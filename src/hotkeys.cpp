// Hotkeys: the bindings read from the settings, and the desktop's grabs that deliver them while
// another window has the focus (Xlib on X11 and XWayland, RegisterHotKey on Windows).
#include "hotkeys.h"

#include "mouth.h"

#include <cstdio>
#include <cstring>

#ifdef FIGURE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#elif defined(_WIN32)
#include <SDL_syswm.h>
#include <windows.h>
#endif

// The bindings in use. A binding's index here is also its index in each HotkeyPress and, on
// Windows, its hotkey id minus one. hotkeysreplace swaps the whole table at once.
std::vector<Hotkey> hotkeys;

// The order must match Hotkey::Action: parsehotkey casts the matched index straight to the enum.
const char *const ACTIONNAMES[5] = {"expression", "hold", "talk", "mute", "key"};

// A key a combination may end in: its name, SDL's scancode (the settings window's key), the X
// keysym and the Windows virtual-key code.
struct KeyName {
    std::string name;
    SDL_Scancode scancode;
    // Turned into a keycode with XKeysymToKeycode at each use, so it follows the keyboard's
    // current layout.
    unsigned keysym;
    int vk;
};

// A binding holds a key as its index in this table, so the table's order has to stay fixed for the
// whole run. For example, the letter c (i = 2) gets scancode SDL_SCANCODE_A + 2, keysym 0x63 and
// virtual-key 0x43.
static std::vector<KeyName> keytable() {
    std::vector<KeyName> table;
    for (int i = 0; i < 26; i++)
        table.push_back({std::string(1, (char)('a' + i)), (SDL_Scancode)(SDL_SCANCODE_A + i),
                         0x61u + i, 0x41 + i});
    // For i = 3, the digit row gives SDL_SCANCODE_1 + 2 and the keypad gives SDL_SCANCODE_KP_1 +
    // 2, named "3" and "kp3".
    for (int i = 0; i < 10; i++) { // SDL counts 1 to 9, then 0
        SDL_Scancode scancode = i ? (SDL_Scancode)(SDL_SCANCODE_1 + i - 1) : SDL_SCANCODE_0;
        table.push_back({std::string(1, (char)('0' + i)), scancode, 0x30u + i, 0x30 + i});
        SDL_Scancode pad = i ? (SDL_Scancode)(SDL_SCANCODE_KP_1 + i - 1) : SDL_SCANCODE_KP_0;
        table.push_back({"kp" + std::to_string(i), pad, 0xffb0u + i, 0x60 + i});
    }
    // SDL's F-key scancodes are in two separate runs, so the table takes F1 to F12 from the first
    // run and F13 to F24 from the second. For example, i = 12 gives SDL_SCANCODE_F13, the name
    // "f13", keysym 0xffbe + 12 and virtual-key 0x70 + 12.
    for (int i = 0; i < 24; i++) {
        SDL_Scancode scancode =
            (SDL_Scancode)(i < 12 ? SDL_SCANCODE_F1 + i : SDL_SCANCODE_F13 + i - 12);
        table.push_back({"f" + std::to_string(i + 1), scancode, 0xffbeu + i, 0x70 + i});
    }
    // KEYLIST spells these same names by hand for parsecombo's error, so a key added here must be
    // added there as well.
    const KeyName OTHERS[] = {
        {"space", SDL_SCANCODE_SPACE, 0x20, 0x20},
        {"pause", SDL_SCANCODE_PAUSE, 0xff13, 0x13},
        {"scrolllock", SDL_SCANCODE_SCROLLLOCK, 0xff14, 0x91},
        {"print", SDL_SCANCODE_PRINTSCREEN, 0xff61, 0x2c},
        {"insert", SDL_SCANCODE_INSERT, 0xff63, 0x2d},
        {"delete", SDL_SCANCODE_DELETE, 0xffff, 0x2e},
        {"home", SDL_SCANCODE_HOME, 0xff50, 0x24},
        {"end", SDL_SCANCODE_END, 0xff57, 0x23},
        {"pageup", SDL_SCANCODE_PAGEUP, 0xff55, 0x21},
        {"pagedown", SDL_SCANCODE_PAGEDOWN, 0xff56, 0x22},
        {"left", SDL_SCANCODE_LEFT, 0xff51, 0x25},
        {"up", SDL_SCANCODE_UP, 0xff52, 0x26},
        {"right", SDL_SCANCODE_RIGHT, 0xff53, 0x27},
        {"down", SDL_SCANCODE_DOWN, 0xff54, 0x28},
        {"tab", SDL_SCANCODE_TAB, 0xff09, 0x09},
        {"return", SDL_SCANCODE_RETURN, 0xff0d, 0x0d},
        {"backspace", SDL_SCANCODE_BACKSPACE, 0xff08, 0x08},
        {"minus", SDL_SCANCODE_MINUS, 0x2d, 0xbd},
        {"equal", SDL_SCANCODE_EQUALS, 0x3d, 0xbb},
        {"comma", SDL_SCANCODE_COMMA, 0x2c, 0xbc},
        {"period", SDL_SCANCODE_PERIOD, 0x2e, 0xbe},
        {"slash", SDL_SCANCODE_SLASH, 0x2f, 0xbf},
    };
    table.insert(table.end(), std::begin(OTHERS), std::end(OTHERS));
    return table;
}

// Built once, during static initialisation, before any binding is read.
static const std::vector<KeyName> KEYS = keytable();

static const char KEYLIST[] = "a to z, 0 to 9, kp0 to kp9, f1 to f24, space, pause, scrolllock, "
                              "print, insert, delete, home, end, pageup, pagedown, left, up, "
                              "right, down, tab, return, backspace, minus, equal, comma, period, "
                              "slash";

// Both ctrl and control set CTRL, and both super and win set SUPER. canonical writes back only the
// first spelling of each.
static const struct {
    const char *name;
    unsigned bit;
} MODIFIERS[] = {{"ctrl", CTRL}, {"control", CTRL}, {"shift", SHIFT},
                 {"alt", ALT},   {"super", SUPER},  {"win", SUPER}};

// The cast to unsigned char keeps bytes above 127 from reaching SDL_tolower as negative values.
static std::string lower(std::string text) {
    for (char &c : text) c = (char)SDL_tolower((unsigned char)c);
    return text;
}

// The combination as written back: the modifiers in one order, then the key.
static std::string canonical(unsigned mods, int key) {
    // Only the exact names ctrl, shift, alt and super are looked up, so the aliases control and
    // win are written back as ctrl and super. For example, CTRL|ALT with the key k gives
    // "ctrl+alt+k".
    std::string text;
    for (const char *name : {"ctrl", "shift", "alt", "super"})
        for (const auto &m : MODIFIERS)
            if (strcmp(m.name, name) == 0 && mods & m.bit) text += std::string(name) + "+";
    return text + KEYS[key].name;
}

// Reads a combination as names separated by '+', in any case: modifiers first, each only once,
// then exactly one key. For example, "Shift+Ctrl+F5" gives SHIFT|CTRL, the key f5, and keys
// "ctrl+shift+f5".
bool parsecombo(const std::string &text, Hotkey &hotkey, std::string &error) {
    if (text.empty()) {
        error = "no keys: a hotkey starts with its keys, such as ctrl+shift+1";
        return false;
    }
    hotkey.mods = 0;
    hotkey.key = -1;
    size_t at = 0;
    for (;;) {
        size_t plus = text.find('+', at);
        // With no '+' left, npos takes the rest of the text.
        std::string name = lower(text.substr(at, plus == std::string::npos ? plus : plus - at));
        // A doubled or trailing '+', as in "ctrl++a" or "ctrl+", leaves an empty piece.
        if (name.empty()) {
            error = "an empty name in '" + text + "'";
            return false;
        }
        unsigned bit = 0;
        for (const auto &m : MODIFIERS)
            if (name == m.name) bit = m.bit;
        // Enter is accepted as another spelling of return.
        if (name == "enter") name = "return";
        int key = -1;
        for (size_t i = 0; i < KEYS.size(); i++)
            if (name == KEYS[i].name) key = (int)i;
        // The duplicate test compares bits, not names, so "ctrl+control+a" is refused because CTRL
        // appears twice.
        if (bit && hotkey.mods & bit) {
            error = "'" + name + "' twice in '" + text + "'";
            return false;
        }
        if (!bit && key < 0) {
            error = "unknown key '" + name + "' in '" + text + "': the keys are " + KEYLIST +
                    ", after ctrl, shift, alt or super";
            return false;
        }
        if (key >= 0 && hotkey.key >= 0) {
            error = "two keys in '" + text + "': one, after its modifiers";
            return false;
        }
        // For example, "a+ctrl" is refused here, once the key has already been read.
        if (bit && hotkey.key >= 0) {
            error = "the modifiers come before the key in '" + text + "'";
            return false;
        }
        hotkey.mods |= bit;
        if (key >= 0) hotkey.key = key;
        if (plus == std::string::npos) break;
        at = plus + 1;
    }
    // For example, "ctrl+shift" has only modifiers.
    if (hotkey.key < 0) {
        error = "no key besides the modifiers in '" + text + "'";
        return false;
    }
    hotkey.keys = canonical(hotkey.mods, hotkey.key);
    return true;
}

// The words of a line, split at blanks.
static std::vector<std::string> words(const std::string &text) {
    // Blank or empty text gives no words.
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r", at)) != std::string::npos) {
        size_t end = text.find_first_of(" \t\r", at);
        out.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    return out;
}

// The figure's own keys a hotkey may press: those that change it, not Escape.
static SDL_Scancode figurekey(const std::string &name) {
    // The same list as the settings window's FIGUREKEYS. Each name is turned into SDL's scancode
    // by name, and the match ignores case.
    static const char *const NAMES[] = {"space", "f", "n", "m", "0", "1", "2",
                                        "3",     "4", "5", "6", "7", "8", "9"};
    for (const char *known : NAMES)
        if (lower(name) == known) return SDL_GetScancodeFromName(known);
    return SDL_SCANCODE_UNKNOWN;
}

bool parsehotkey(const std::string &text, Hotkey &hotkey, std::string &error) {
    // Cleared first, so no field from an earlier parse can remain.
    hotkey = Hotkey{};
    std::vector<std::string> w = words(text);
    // An empty line reaches parsecombo as "" and gets its "no keys" error.
    if (!parsecombo(w.empty() ? "" : w[0], hotkey, error)) return false;
    // This is reached only when there is a first word, so a non-blank character exists and
    // find_first_not_of cannot return npos.
    hotkey.text = text.substr(text.find_first_not_of(" \t"));
    while (!hotkey.text.empty() && strchr(" \t\r", hotkey.text.back())) hotkey.text.pop_back();
    // The action is compared with its case intact, unlike the keys.
    const char *action = w.size() > 1 ? w[1].c_str() : "";
    size_t arguments = w.size() > 2 ? w.size() - 2 : 0;
    int kind = -1;
    for (int i = 0; i < 5; i++)
        if (strcmp(action, ACTIONNAMES[i]) == 0) kind = i;
    // A kind of -1 matches no case and falls to default.
    hotkey.action = (Hotkey::Action)kind;
    switch (kind) {
    case Hotkey::EXPRESSION:
    case Hotkey::HOLD:
        if (arguments == 1) return hotkey.name = w[2], true;
        error = std::string(action) + " takes one expression's name";
        return false;
    case Hotkey::TALK:
    case Hotkey::MUTE:
        if (arguments == 0) return true;
        error = std::string(action) + " takes nothing after it";
        return false;
    case Hotkey::KEY:
        // The argument is kept in lower case along with its scancode, so "Space" and "space" bind
        // alike.
        if (arguments == 1 && (hotkey.scancode = figurekey(w[2])) != SDL_SCANCODE_UNKNOWN)
            return hotkey.name = lower(w[2]), true;
        error = "key takes one of the figure's keys: space, f, n, m, 0 to 9";
        return false;
    default:
        error = "the keys are followed by an action: expression NAME, hold NAME, talk, mute or "
                "key K";
        return false;
    }
}

// All or nothing: table is swapped in only when every line reads. On any error it keeps its old
// contents, and error names the line.
bool readhotkeys(const std::vector<std::string> &texts, const std::vector<std::string> &expressions,
                 std::vector<Hotkey> &table, std::string &error) {
    std::vector<Hotkey> read;
    for (const std::string &text : texts) {
        Hotkey hotkey;
        if (!parsehotkey(text, hotkey, error)) {
            error = "hotkey '" + text + "': " + error;
            return false;
        }
        // Only expression and hold name an expression. "base" is always accepted.
        bool known = hotkey.action != Hotkey::EXPRESSION && hotkey.action != Hotkey::HOLD;
        known = known || hotkey.name == "base";
        std::string list = "base";
        for (const std::string &name : expressions) {
            known = known || name == hotkey.name;
            list += ", " + name;
        }
        if (!known) {
            error = "hotkey '" + hotkey.text + "': no expression named '" + hotkey.name +
                    "': there are " + list;
            return false;
        }
        // The check compares the modifier bits and the key index, so "control+a" clashes with
        // "ctrl+a".
        for (const Hotkey &other : read)
            if (other.mods == hotkey.mods && other.key == hotkey.key) {
                error = "hotkey '" + hotkey.text + "' has the keys of '" + other.text +
                        "': one action a combination";
                return false;
            }
        read.push_back(hotkey);
    }
    table.swap(read);
    return true;
}

// Modifier keys are not in KEYS, so a modifier pressed alone gives "", which the settings panel
// takes to mean the key is still to come. KMOD_CTRL and the other masks cover both the left and
// right keys.
std::string combotext(SDL_Scancode scancode, Uint16 mod) {
    for (size_t i = 0; i < KEYS.size(); i++) {
        if (KEYS[i].scancode != scancode) continue;
        unsigned mods = (mod & KMOD_CTRL ? CTRL : 0) | (mod & KMOD_SHIFT ? SHIFT : 0) |
                        (mod & KMOD_ALT ? ALT : 0) | (mod & KMOD_GUI ? SUPER : 0);
        return canonical(mods, (int)i);
    }
    return "";
}

// The return value says whether this press or release yields a command. expression, mute and key
// act only on a press. hold and talk send both edges, with down telling which.
bool hotkeycommand(const Hotkey &hotkey, bool down, Command &command) {
    command = Command{Command::KEY, down, 0, 0, {}};
    switch (hotkey.action) {
    case Hotkey::EXPRESSION:
        command.kind = Command::TOGGLE;
        command.text = hotkey.name;
        return down;
    case Hotkey::HOLD:
        command.kind = Command::HOLD;
        command.text = hotkey.name;
        return true;
    case Hotkey::TALK:
        command.kind = Command::TALK;
        return true;
    case Hotkey::MUTE:
        command.kind = Command::MUTE;
        command.value = -1; // toggles
        return down;
    case Hotkey::KEY:
        command.value = hotkey.scancode;
        return down;
    }
    // Reached only for an action value outside the enum.
    return false;
}

// --- the desktop's grabs ------------------------------------------------------------------------

static std::string problem;
static HotkeyPress queue[64]; // a frame's presses; more in one frame wait for the next
// queued counts the presses written and taken counts those handed out. hotkeynext sets both back
// to zero once they meet.
static int queued, taken;

// The first reason since the last hotkeysreplace, or empty.
const std::string &hotkeyproblem() {
    return problem;
}

// Says why a hotkey does not work, on stderr and for the settings window; the first reason is
// kept there, every one goes to stderr.
static void refuse(const std::string &why) {
    fprintf(stderr, "figure: %s\n", why.c_str());
    if (problem.empty()) problem = why;
}

#if defined(FIGURE_X11) || defined(_WIN32)
// A change of binding `i`: a press while held (the key repeating) and a release of one not held
// are none.
static void pushpress(int i, bool down) {
    // A full queue drops the change without updating down.
    if (hotkeys[i].down == down || queued == (int)(sizeof queue / sizeof *queue)) return;
    hotkeys[i].down = down;
    queue[queued++] = {i, down};
}
#endif

#ifdef FIGURE_X11
static Display *display; // a connection of our own: SDL's events are not touched
// Set by onerror while a grab waits for the server's answer.
static bool refused;

// Only BadAccess is recorded. Any other X error is ignored and returns 0.
static int onerror(Display *, XErrorEvent *error) {
    if (error->error_code == BadAccess) refused = true;
    return 0;
}

// The modifier bit Num Lock sets on this display (Mod2 on most).
static unsigned numlockmask() {
    // Scans the eight modifier rows for the Num Lock keycode, and the row it is in gives the bit.
    // For example, row 4 gives 1 << 4, which is Mod2Mask.
    unsigned mask = 0;
    XModifierKeymap *map = XGetModifierMapping(display);
    KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
    for (int i = 0; i < 8 && numlock; i++)
        for (int k = 0; k < map->max_keypermod; k++)
            if (map->modifiermap[i * map->max_keypermod + k] == numlock) mask = 1u << i;
    XFreeModifiermap(map);
    // Used when no key is mapped to Num Lock.
    return mask ? mask : Mod2Mask;
}

static unsigned xmods(unsigned mods) {
    return (mods & CTRL ? ControlMask : 0) | (mods & SHIFT ? ShiftMask : 0) |
           (mods & ALT ? Mod1Mask : 0) | (mods & SUPER ? Mod4Mask : 0);
}

// Every variant of the binding's modifiers with Num Lock and Caps Lock on or off: X matches
// the state exactly.
static void grabvariants(const Hotkey &hotkey, bool grab) {
    unsigned num = numlockmask();
    KeyCode code = XKeysymToKeycode(display, KEYS[hotkey.key].keysym);
    Window root = DefaultRootWindow(display);
    // Four grabs per binding. For ctrl+a these are Control, Control|Lock, Control|NumLock, and all
    // three together.
    for (unsigned extra : {0u, (unsigned)LockMask, num, num | LockMask}) {
        if (grab)
            XGrabKey(display, code, xmods(hotkey.mods) | extra, root, False, GrabModeAsync,
                     GrabModeAsync);
        else
            XUngrabKey(display, code, xmods(hotkey.mods) | extra, root);
    }
}

static void grab(Hotkey &hotkey) {
    // A keycode of 0 means no key on this keyboard produces the keysym.
    if (!XKeysymToKeycode(display, KEYS[hotkey.key].keysym)) {
        refuse("the hotkey " + hotkey.keys + " cannot work: no key of this keyboard gives '" +
               KEYS[hotkey.key].name + "'");
        return;
    }
    // X answers a grab another client holds with BadAccess, later: the handler catches it once
    // the server has answered.
    refused = false;
    // The handler is installed before the grabs and put back only after both syncs, so errors that
    // arrive late are still caught by onerror.
    int (*before)(Display *, XErrorEvent *) = XSetErrorHandler(onerror);
    grabvariants(hotkey, true);
    XSync(display, False);
    if (refused) grabvariants(hotkey, false); // the variants that were had go too
    // Makes sure the ungrabs are processed before the old handler returns.
    XSync(display, False);
    XSetErrorHandler(before);
    hotkey.grabbed = !refused;
    if (refused)
        refuse("the hotkey " + hotkey.keys + " is taken by another program: choose other keys "
               "for '" + hotkey.text + "'");
}

static void start(SDL_Window *) {
    // An open connection is reused when the bindings are replaced.
    if (!display) display = XOpenDisplay(nullptr);
    if (!display) {
        refuse("global hotkeys need X11 or XWayland, and there is no X display here: drive the "
               "figure with --control, or bind keys in the desktop's own settings");
        return;
    }
    Bool detectable; // a held key repeats as presses alone, without releases between
    // Without this, a held key would send releases between repeats, and pushpress would see them
    // as the binding letting go.
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    for (Hotkey &hotkey : hotkeys) grab(hotkey);
}

void hotkeysstop() {
    // Only the variants that were granted are ungrabbed, before the connection closes.
    if (!display) return;
    for (Hotkey &hotkey : hotkeys)
        if (hotkey.grabbed) grabvariants(hotkey, false);
    XCloseDisplay(display);
    display = nullptr;
}

// Takes what the X server sent: a press of a grabbed combination; a release, while the grab
// lasts. The keyboard is given back at once, so that the game keeps its keys while one is
// held; the release is then read from the keyboard's state.
static void poll() {
    if (!display) return;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        // Lock and Num Lock are masked off, just as grabvariants grabbed every variant of them.
        unsigned state = event.xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
        for (size_t i = 0; i < hotkeys.size(); i++) {
            const Hotkey &h = hotkeys[i];
            if (!h.grabbed || XKeysymToKeycode(display, KEYS[h.key].keysym) != event.xkey.keycode)
                continue;
            // A press counts only with exactly the binding's modifiers. A release counts with any
            // modifiers.
            if (event.type == KeyPress && xmods(h.mods) == state) pushpress((int)i, true);
            if (event.type == KeyRelease) pushpress((int)i, false);
        }
        // The grab's press takes the whole keyboard, and the event's time ties the ungrab to that
        // press.
        if (event.type == KeyPress) XUngrabKeyboard(display, event.xkey.time);
    }
    XFlush(display); // the keyboard goes back now, not with the next request
    bool held = false;
    for (const Hotkey &h : hotkeys) held = held || h.down;
    // Skips the keymap query when no binding is held.
    if (!held) return;
    char keys[32];
    XQueryKeymap(display, keys);
    for (size_t i = 0; i < hotkeys.size(); i++) {
        KeyCode code = XKeysymToKeycode(display, KEYS[hotkeys[i].key].keysym);
        // The 32 bytes hold one bit per keycode. For example, code 38 is bit 6 of byte 4.
        if (hotkeys[i].down && !(keys[code / 8] & 1 << code % 8)) pushpress((int)i, false);
    }
}

// X events come through the program's own connection, so no SDL event belongs to a hotkey here.
bool hotkeyevent(const SDL_Event &) {
    return false;
}
#elif defined(_WIN32)
static HWND owner; // the figure's window, which WM_HOTKEY comes to

// MOD_NOREPEAT stops WM_HOTKEY from repeating while the keys are held. Releases are found by poll
// instead.
static UINT winmods(unsigned mods) {
    return (mods & CTRL ? MOD_CONTROL : 0) | (mods & SHIFT ? MOD_SHIFT : 0) |
           (mods & ALT ? MOD_ALT : 0) | (mods & SUPER ? MOD_WIN : 0) | MOD_NOREPEAT;
}

static void start(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // RegisterHotKey needs the window's HWND, which SDL gives through its WM info.
    if (!window || !SDL_GetWindowWMInfo(window, &info)) {
        refuse(std::string("global hotkeys cannot be had: ") + SDL_GetError());
        return;
    }
    owner = info.info.win.window;
    // Without this, SDL would drop WM_HOTKEY and hotkeyevent would never see it.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    for (size_t i = 0; i < hotkeys.size(); i++) {
        Hotkey &h = hotkeys[i];
        // Ids start at 1, and hotkeyevent subtracts 1 to get the binding's index back.
        h.grabbed = RegisterHotKey(owner, (int)i + 1, winmods(h.mods), KEYS[h.key].vk);
        if (!h.grabbed)
            refuse("the hotkey " + h.keys + " is taken by another program: choose other keys "
                   "for '" + h.text + "'");
    }
}

void hotkeysstop() {
    for (size_t i = 0; i < hotkeys.size(); i++)
        if (hotkeys[i].grabbed) UnregisterHotKey(owner, (int)i + 1);
}

bool hotkeyevent(const SDL_Event &event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->msg.win.msg != WM_HOTKEY) return false;
    WPARAM id = event.syswm.msg->msg.win.wParam;
    // A WM_HOTKEY with an id outside the table is still taken as handled.
    if (id >= 1 && id <= hotkeys.size()) pushpress((int)id - 1, true);
    return true;
}

// Windows tells of the press only: a held binding is let go when its key is up.
static void poll() {
    for (size_t i = 0; i < hotkeys.size(); i++)
        if (hotkeys[i].down && !(GetAsyncKeyState(KEYS[hotkeys[i].key].vk) & 0x8000))
            pushpress((int)i, false);
}
#else
// Builds with neither X11 nor Windows only explain why there are no hotkeys.
static void start(SDL_Window *) {
#ifdef __EMSCRIPTEN__
    refuse("a page gets no keys while another window has the focus: hotkeys are for the "
           "desktop program");
#else
    refuse("global hotkeys are not in this build: it was built without X11's headers "
           "(Debian: libx11-dev)");
#endif
}

void hotkeysstop() {}

bool hotkeyevent(const SDL_Event &) {
    return false;
}

static void poll() {}
#endif

// Kept so that hotkeysreplace can grab the new table for the same window.
static SDL_Window *figurewindow;

void hotkeysstart(SDL_Window *window) {
    figurewindow = window;
    gate.pushtotalk = false; // push-to-talk where a key is bound to it
    for (const Hotkey &hotkey : hotkeys) gate.pushtotalk |= hotkey.action == Hotkey::TALK;
    // With no bindings, start is not called and nothing is refused.
    if (!hotkeys.empty()) start(window);
}

void hotkeysreplace(const std::vector<Hotkey> &table) {
    // The old grabs are released while hotkeys still holds the old table. The queue is emptied so
    // that no press refers to an index of the old table.
    hotkeysstop();
    problem.clear();
    queued = taken = 0;
    hotkeys = table;
    hotkeysstart(figurewindow);
}

// Polls only once the queue has been drained, so callers loop until it returns false. For example,
// with two presses queued, two calls return them, and the third resets the queue and polls again.
bool hotkeynext(HotkeyPress &press) {
    if (taken == queued) {
        queued = taken = 0;
        poll();
    }
    if (taken == queued) return false;
    press = queue[taken++];
    return true;
}
