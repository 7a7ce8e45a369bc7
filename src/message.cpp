// The control server's messages: JSON (nlohmann's parser) to a Command, a question or an error.
#include "message.h"

#include "fail.h"

#include <SDL.h>

#include <cstring>

using nlohmann::json;

static const char *const ACTIONS = "key, expression, hold, talk, mute, bounce, background, say, "
                                   "voice, part, get, subscribe or token";

const char *const EVENTNAMES[4] = {"talking", "expression", "mouth", "hotkey"};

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

// What a client sent, for an error: its first characters, quoted, so the reply stays small and
// readable whatever it was.
static std::string shown(const std::string &text) {
    return quote(text.c_str());
}

// A value a client sent, for an error: a text as it is, anything else as its JSON, never more
// than its first 60 characters.
static std::string shown(const json &value) {
    if (value.is_string()) return "\"" + shown(value.get_ref<const std::string &>()) + "\"";
    if (value.is_structured()) return value.is_array() ? "a list" : "an object";
    return shown(jsontext(value));
}

std::string jsontext(const json &value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

static bool readevents(const json &value, unsigned &events, std::string &error) {
    events = 0;
    if (!value.is_array()) {
        error = "subscribe takes a list of events: talking, expression, mouth, hotkey";
        return false;
    }
    for (const json &name : value) {
        unsigned bit = 0;
        for (int i = 0; i < 4; i++)
            if (name.is_string() && name.get_ref<const std::string &>() == EVENTNAMES[i])
                bit = 1u << i;
        if (!bit) {
            error = "unknown event " + shown(name) +
                    ": the events are talking, expression, mouth, hotkey";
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
    } else if (name == "hold") {
        c.kind = Command::HOLD;
        if (plaintext(value)) return c.text = value.get<std::string>(), true;
        error = "hold takes an expression's name, with \"down\": true or false";
    } else if (name == "talk" || name == "mute") {
        c.kind = name == "talk" ? Command::TALK : Command::MUTE;
        if (value.is_boolean()) return c.value = value.get<bool>(), true;
        error = name + " takes true or false";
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
        error = "unknown action \"" + shown(name) + "\": the actions are " + ACTIONS;
    }
    return false;
}

bool parsemessage(const char *data, size_t size, Message &message, std::string &error) {
    message = Message{};
    // No message nests deeper than MAXDEPTH: a deeper value is dropped as it is read, never
    // built, and the message refused. No exceptions: a broken one is discarded.
    bool deep = false;
    json::parser_callback_t depth = [&deep](int level, json::parse_event_t, json &) {
        if (level > MAXDEPTH) deep = true;
        return level <= MAXDEPTH;
    };
    json j = json::parse(data, data + size, depth, false);
    if (deep) {
        error = "a message nests at most " + std::to_string(MAXDEPTH) + " levels deep";
        return false;
    }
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
    // hold's one other member: whether the key is down or let go.
    auto down = j.find("down");
    if (j.contains("hold") && (down == j.end() || !down->is_boolean())) {
        error = "hold takes \"down\": true or false beside the expression's name";
        return false;
    }
    if (j.contains("hold")) {
        message.command.value = down->get<bool>();
        j.erase(down);
    }
    if (j.size() != 1) {
        error = std::string("a message asks for exactly one of ") + ACTIONS;
        return false;
    }
    return readaction(j.begin().key(), j.begin().value(), message, error);
}
