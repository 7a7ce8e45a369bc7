// The control server's messages: one JSON object a message, read into what it asks for. Pure:
// no network, no program state, so the tests and the fuzzer call it directly.
#pragma once

#include "command.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// The events a client can subscribe to, as bits.
enum { TALKINGEVENT = 1, EXPRESSIONEVENT = 2, MOUTHEVENT = 4, HOTKEYEVENT = 8 };
// Their names, in the order of the bits.
extern const char *const EVENTNAMES[4];

struct Message {
    enum Kind {
        COMMAND,   // command: what the figure is to do
        STATE,     // {"get": "state"}
        SUBSCRIBE, // events: the events wanted from now on (0: none)
        TOKEN,     // token: the client's token
    } kind;
    Command command;
    unsigned events;
    std::string token;
    nlohmann::json id; // the request's "id", echoed in its reply; null without one
};

// The longest "id" echoed: a reply must stay small whatever a client sends.
const size_t MAXID = 256;
// The deepest a message nests: {"subscribe": [...]} is 2.
const int MAXDEPTH = 4;

// `value` as JSON text; bytes that are not UTF-8 (a folder's name, a path) become U+FFFD
// instead of ending the program.
std::string jsontext(const nlohmann::json &value);

// Reads one message of `size` bytes. False, with what is wrong in `error`, for broken JSON, an
// unknown action or a bad value; `message.id` is then the id when one could be read.
bool parsemessage(const char *data, size_t size, Message &message, std::string &error);
