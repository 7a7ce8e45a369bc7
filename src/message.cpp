// The control server's messages: JSON (nlohmann's parser) to a Command, a question or an error.
#include "message.h"

#include <SDL.h>

#include <cstring>

using nlohmann::json;

static const char *const ACTIONS = "key, expression, bounce, background, say, voice, part, "
                                   "get, subscribe or token";

// The keys a client may press: those a user presses on the window to change the figure.
static bool keyscancode(const std::string &name, int &scancode) {
    static const struct {
        const char *name;
        SDL_Scancode scancode;
    } KEYS[] = {
        {"space", SDL_SCANCODE_SPACE}, {"f", SDL_SCANCODE_F}, {"n", SDL_SCANCODE_N},
        {"m", SDL_SCANCODE_M},         {"0", SDL_SCANCODE_0}, {"1", SDL_SCANCODE_1},
        {"2", SDL_SCANCODE_2},         {"3", SDL_SCANCODE_3}, {"4", SDL_SCANCODE_4},
        {"5", SDL_SCANCODE_5},         {"6", SDL_SCANCODE_6}, {"7", SDL_SCANCODE_7},
        {"8", SDL_SCANCODE_8},         {"9", SDL_SCANCODE_9},
    };
    for (const auto &key : KEYS)
        if (SDL_strcasecmp(name.c_str(), key.name) == 0 && name.size() == strlen(key.name)) {
            scancode = key.scancode;
            return true;
        }
    return false;
}

// A text value that can stand as a C string: not empty, no NUL inside.
static bool plaintext(const json &value) {
    if (!value.is_string()) return false;
    const std::string &text = value.get_ref<const std::string &>();
    return !text.empty() && text.find('\0') == std::string::npos;
}

// A short prefix of what a client sent, for an error: the reply stays small whatever it was.
static std::string shown(const std::string &text) {
    return text.size() <= 40 ? text : text.substr(0, 40) + "...";
}

static bool readevents(const json &value, unsigned &events, std::string &error) {
    static const char *const NAMES[] = {"talking", "expression", "mouth"};
    events = 0;
    if (!value.is_array()) {
        error = "subscribe takes a list of events: talking, expression, mouth";
        return false;
    }
    for (const json &name : value) {
        unsigned bit = 0;
        for (int i = 0; i < 3; i++)
            if (name.is_string() && name.get_ref<const std::string &>() == NAMES[i]) bit = 1u << i;
        if (!bit) {
            error = "unknown event " +
                    shown(name.dump(-1, ' ', false, json::error_handler_t::replace)) +
                    ": the events are talking, expression, mouth";
            return false;
        }
        events |= bit;
    }
    return true;
}

// The one action of a message, `name` with `value`, into `message`.
static bool readaction(const std::string &name, const json &value, Message &message,
                       std::string &error) {
    Command &c = message.command;
    message.kind = Message::COMMAND;
    if (name == "key") {
        c.kind = Command::KEY;
        if (value.is_string() && keyscancode(value.get_ref<const std::string &>(), c.value))
            return true;
        error = "key takes one of space, f, n, m, 0 to 9";
    } else if (name == "expression") {
        c.kind = Command::EXPRESSION;
        if (plaintext(value)) return c.text = value.get<std::string>(), true;
        error = "expression takes an expression's name";
    } else if (name == "bounce") {
        c.kind = Command::BOUNCE;
        if (value.is_number_integer() && value.get<long long>() >= 0 &&
            value.get<long long>() <= 200)
            return c.value = value.get<int>(), true;
        error = "bounce takes a whole number of pixels from 0 to 200";
    } else if (name == "background") {
        c.kind = Command::BACKGROUND;
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            if (text.size() == 6 && strspn(text.c_str(), "0123456789abcdefABCDEF") == 6)
                return c.value = (int)strtoul(text.c_str(), nullptr, 16), true;
        }
        error = "background takes a colour as six hexadecimal digits, RRGGBB";
    } else if (name == "say") {
        c.kind = Command::SAY;
        if (plaintext(value)) return c.text = value.get<std::string>(), true;
        error = "say takes the text to say";
    } else if (name == "voice") {
        c.kind = Command::VOICE;
        if (plaintext(value)) return c.text = value.get<std::string>(), true;
        error = "voice takes a WAV file's path";
    } else if (name == "get") {
        message.kind = Message::STATE;
        if (value == "state") return true;
        error = "get takes \"state\"";
    } else if (name == "subscribe") {
        message.kind = Message::SUBSCRIBE;
        return readevents(value, message.events, error);
    } else if (name == "token") {
        message.kind = Message::TOKEN;
        if (value.is_string()) return message.token = value.get<std::string>(), true;
        error = "token takes a text";
    } else {
        error = "unknown action \"" + shown(name) + "\": a message asks for one of " + ACTIONS;
    }
    return false;
}

bool parsemessage(const char *data, size_t size, Message &message, std::string &error) {
    message = Message{};
    json j = json::parse(data, data + size, nullptr, false); // no exceptions: discarded on error
    if (j.is_discarded()) {
        error = "not JSON: a message is one JSON object";
        return false;
    }
    if (!j.is_object()) {
        error = "a message is one JSON object";
        return false;
    }
    auto id = j.find("id");
    if (id != j.end()) {
        bool small = id->is_number() || id->is_null() ||
                     (id->is_string() && id->get_ref<const std::string &>().size() <= MAXID);
        if (!small) {
            error = "id takes a number or a text of up to 256 bytes";
            return false;
        }
        message.id = std::move(*id);
        j.erase(id);
    }
    // A part's values, read or set: {"part": name, "spring": {...}, ...}; the figure checks them.
    auto part = j.find("part");
    if (part != j.end()) {
        message.kind = Message::COMMAND;
        message.command.kind = Command::PART;
        if (!plaintext(*part)) {
            error = "part takes a part's name";
            return false;
        }
        message.command.text = j.dump(-1, ' ', false, json::error_handler_t::replace);
        return true;
    }
    if (j.size() != 1) {
        error = std::string("a message asks for exactly one of ") + ACTIONS;
        return false;
    }
    return readaction(j.begin().key(), j.begin().value(), message, error);
}
