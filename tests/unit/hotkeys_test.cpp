// Hotkeys: the combinations and bindings of the settings, read or refused with the reason, and
// the commands their presses and releases become.
#include "hotkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each text must parse, and the keys come back lower-case with aliases folded (control to ctrl,
// win to super, Enter to return) and ctrl written first. So "Shift+CTRL+1" and "ctrl+shift+1" give
// the same string.
TEST(Hotkeys, CombinationsInAnyOrderAndCase) {
    struct Case {
        const char *text;
        const char *keys; // as written back
        // The modifier bits expected in Hotkey::mods; a lone key such as pause has 0.
        unsigned mods;
    } cases[] = {
        {"ctrl+shift+1", "ctrl+shift+1", CTRL | SHIFT},
        {"Shift+CTRL+1", "ctrl+shift+1", CTRL | SHIFT},
        {"control+alt+super+F5", "ctrl+alt+super+f5", CTRL | ALT | SUPER},
        {"win+Z", "super+z", SUPER},
        {"pause", "pause", 0},
        {"alt+f24", "alt+f24", ALT},
        {"shift+KP0", "shift+kp0", SHIFT},
        {"ctrl+Enter", "ctrl+return", CTRL},
    };
    for (const Case &c : cases) {
        Hotkey h;
        std::string error;
        ASSERT_TRUE(parsecombo(c.text, h, error)) << c.text << ": " << error;
        EXPECT_EQ(h.keys, c.keys) << c.text;
        EXPECT_EQ(h.mods, c.mods) << c.text;
    }
}

// Each text must be refused, and error must contain the listed words. The match is by substring,
// so the full message may add more, such as the whole text after the unknown 'hyper'.
TEST(Hotkeys, BadCombinationsSayWhatIsWrong) {
    struct Case {
        const char *text;
        const char *error; // a part of the reason
    } cases[] = {
        {"", "no keys"},
        {"ctrl+shift", "no key besides the modifiers"},
        {"ctrl", "no key besides the modifiers"},
        {"ctrl+hyper+1", "unknown key 'hyper' in 'ctrl+hyper+1'"},
        {"ctrl+f25", "unknown key 'f25'"},
        {"ctrl+escape", "unknown key 'escape'"},
        {"ctrl+ctrl+1", "'ctrl' twice"},
        {"ctrl+control+1", "'control' twice"},
        {"ctrl++1", "an empty name"},
        {"ctrl+1+", "an empty name"},
        {"a+b", "two keys"},
        {"1+ctrl", "the modifiers come before the key"},
    };
    // f24 is read but f25 is not, and escape is no key a binding can use, even with a modifier.
    for (const Case &c : cases) {
        Hotkey h;
        std::string error;
        EXPECT_FALSE(parsecombo(c.text, h, error)) << c.text;
        // find() returns npos only when the expected words are absent, so this passes for any
        // message that contains them.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

// Reading is all or nothing. On success the table is replaced by one binding per text, so an empty
// list leaves it empty; on any refusal it keeps its single default entry. Only blush and surprised
// are passed, yet 'expression base' is read, and the refusal for 'blsh' lists base first. Two
// combinations that differ only in order or case are refused, with both texts quoted as written.
TEST(Hotkeys, BindingsReadOrRefused) {
    const std::vector<std::string> names = {"blush", "surprised"};
    struct Case {
        std::vector<std::string> texts;
        const char *error; // null: read
    } cases[] = {
        {{"ctrl+shift+1 expression blush", "  alt+F5   hold surprised ", "pause talk",
          "ctrl+m mute", "super+k key Space", "ctrl+0 expression base"},
         nullptr},
        {{}, nullptr},
        {{"ctrl+1"}, "hotkey 'ctrl+1': the keys are followed by an action"},
        {{"ctrl+1 jump"}, "followed by an action"},
        {{"ctrl+1 expression"}, "expression takes one expression's name"},
        {{"ctrl+1 hold a b"}, "hold takes one expression's name"},
        {{"ctrl+1 talk now"}, "talk takes nothing"},
        {{"ctrl+1 key escape"}, "key takes one of the figure's keys"},
        {{"ctrl+1 expression blsh"}, "no expression named 'blsh': there are base, blush, "
                                     "surprised"},
        {{"ctrl+shift+1 expression blush", "pause talk", "Shift+Ctrl+1 hold surprised"},
         "hotkey 'Shift+Ctrl+1 hold surprised' has the keys of 'ctrl+shift+1 expression blush'"},
        {{"ctrl+hyper+1 talk"}, "hotkey 'ctrl+hyper+1 talk': unknown key 'hyper'"},
    };
    for (const Case &c : cases) {
        // One default entry stands in the table, so a size of 1 afterwards shows that a refused
        // read left it alone.
        std::vector<Hotkey> table = {Hotkey{}}; // left as it was on a refusal
        std::string error;
        bool ok = readhotkeys(c.texts, names, table, error);
        // In every refused case the offending text is the last one, so it labels the failure.
        std::string label = c.texts.empty() ? "(none)" : c.texts.back();
        if (!c.error) {
            ASSERT_TRUE(ok) << label << ": " << error;
            EXPECT_EQ(table.size(), c.texts.size());
            continue;
        }
        EXPECT_FALSE(ok) << label;
        EXPECT_EQ(table.size(), 1u) << label;
        EXPECT_NE(error.find(c.error), std::string::npos) << label << ": " << error;
    }
}

// An expression binding toggles on the press only. Hold and talk ask on both edges, value 1 then
// 0. Mute asks on the press only, with -1, and key gives the scancode of its named key.
TEST(Hotkeys, PressesAndReleasesBecomeCommands) {
    std::vector<Hotkey> table;
    std::string error;
    ASSERT_TRUE(readhotkeys({"1 expression blush", "2 hold blush", "3 talk", "4 mute",
                             "5 key n"},
                            {"blush"}, table, error))
        << error;
    // A binding keeps its text exactly as written in the settings, for labels and messages.
    EXPECT_EQ(table[1].text, "2 hold blush");
    struct Case {
        int binding;
        bool down;
        bool asks;
        Command::Kind kind;
        int value;
        const char *text;
    } cases[] = {
        {0, true, true, Command::TOGGLE, 1, "blush"}, {0, false, false, Command::TOGGLE, 0, ""},
        {1, true, true, Command::HOLD, 1, "blush"},   {1, false, true, Command::HOLD, 0, "blush"},
        {2, true, true, Command::TALK, 1, ""},        {2, false, true, Command::TALK, 0, ""},
        {3, true, true, Command::MUTE, -1, ""},       {3, false, false, Command::MUTE, 0, ""},
        {4, true, true, Command::KEY, SDL_SCANCODE_N, ""},
    };
    for (const Case &c : cases) {
        Command command;
        std::string label = table[c.binding].text + (c.down ? " down" : " up");
        // The return says whether a command was produced; when it is false, command is not
        // inspected.
        ASSERT_EQ(hotkeycommand(table[c.binding], c.down, command), c.asks) << label;
        if (!c.asks) continue;
        EXPECT_EQ(command.kind, c.kind) << label;
        EXPECT_EQ(command.value, c.value) << label;
        EXPECT_EQ(command.text, c.text) << label;
    }
}

// combotext turns a key and its modifier state into the text parsecombo reads. Left and right
// modifiers count the same, and lock keys such as num and caps are dropped. An empty string means
// no usable combination: a modifier pressed alone, or escape.
TEST(Hotkeys, KeysPressedInTheSettingsWindow) {
    EXPECT_EQ(combotext(SDL_SCANCODE_1, KMOD_LSHIFT | KMOD_RCTRL), "ctrl+shift+1");
    EXPECT_EQ(combotext(SDL_SCANCODE_F5, KMOD_LALT | KMOD_NUM | KMOD_CAPS), "alt+f5");
    EXPECT_EQ(combotext(SDL_SCANCODE_PAUSE, KMOD_NONE), "pause");
    EXPECT_EQ(combotext(SDL_SCANCODE_KP_0, KMOD_LGUI), "super+kp0");
    EXPECT_EQ(combotext(SDL_SCANCODE_LCTRL, KMOD_LCTRL), ""); // a modifier alone
    EXPECT_EQ(combotext(SDL_SCANCODE_ESCAPE, KMOD_NONE), "");
    // What the window writes, the settings file reads back.
    Hotkey h;
    std::string error;
    // KMOD_CTRL sets both control bits; the result must still be a combination parsecombo accepts.
    EXPECT_TRUE(parsecombo(combotext(SDL_SCANCODE_SLASH, KMOD_CTRL), h, error)) << error;
}

} // namespace
