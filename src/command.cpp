// Does what a script line or a network client asks: the one path every input takes, applied by
// the program through the same function whoever asks.
#include "command.h"

#include "app.h"
#include "expressions.h"
#include "main.h"
#include "options.h"

std::string docommand(const Command &command, Uint32 now) {
    SDL_Event event = {};
    switch (command.kind) {
    case Command::KEY:
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = (SDL_Scancode)command.value;
        handleevent(event);
        break;
    case Command::PRESS:
    case Command::RELEASE:
        if (command.kind == Command::PRESS)
            docommand({Command::MOVE, 0, command.x, command.y, {}}, now);
        event.type = command.kind == Command::PRESS ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = (Uint8)command.value;
        handleevent(event);
        break;
    case Command::MOVE:
        event.type = SDL_MOUSEMOTION;
        event.motion.x = command.x;
        event.motion.y = command.y;
        handleevent(event);
        break;
    case Command::EXPRESSION: {
        int index = findexpression(command.text.c_str());
        if (index < 0) return "no expression named '" + command.text + "'";
        setexpression(index);
        break;
    }
    case Command::BOUNCE:
        if (command.value < 0 || command.value > 200) return "the bounce is 0 to 200 pixels";
        options.bounce = command.value;
        break;
    case Command::BACKGROUND:
        options.background = (Uint32)command.value;
        options.transparent = false;
        break;
    case Command::SAY: {
        std::string error;
        if (!say(command.text.c_str(), now, error)) return error;
        break;
    }
    case Command::VOICE: {
        std::string error;
        if (!setvoice(command.text.c_str(), now, error)) return error;
        break;
    }
    default:
        return "not in this build";
    }
    return {};
}
