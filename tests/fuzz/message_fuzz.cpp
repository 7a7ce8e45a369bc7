// libFuzzer harness: any bytes as a control client's message, through the parser the server
// uses. It must accept or refuse every input, with a short error and a command it can hand on.
#include "message.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Message message;
    std::string error;
    bool ok = parsemessage(reinterpret_cast<const char *>(data), size, message, error);
    // An error quotes at most 60 characters of what the client sent, each shown in at most 4
    // bytes (a control byte as \x1B, a 4-byte UTF-8 character), beside the program's own words.
    if (ok != error.empty() || error.size() > 400) abort();
    for (char c : error) // what a client sent comes back quoted, never as raw control bytes
        if ((unsigned char)c < 0x20) abort();
    if (ok && message.kind == Message::COMMAND && message.command.kind != Command::KEY &&
        message.command.kind != Command::BOUNCE && message.command.kind != Command::BACKGROUND &&
        message.command.text.empty())
        abort();
    // The id is echoed in the reply: it must dump, whatever it was.
    if (jsontext(message.id).size() > 2 * MAXID + 400) abort();
    return 0;
}
