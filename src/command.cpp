// Does what a script line or a network client asks: the one path every input takes, applied by
// the program through the same function whoever asks.
#include "command.h"

#include "expressions.h"
#include "fail.h"
#include "main.h"
#include "mouth.h"
#include "options.h"
#include "rigedit.h"
#include "voicework.h"

// The characters of a UTF-8 text: its bytes that start a sequence.
static size_t characters(const std::string &text) {
    size_t count = 0;
    for (char c : text) count += ((unsigned char)c & 0xC0) != 0x80;
    return count;
}

// The expression a hold took the place of, or -1 while none is held.
static int beforehold = -1;

// What docommand does; a say or a voice goes to the worker when `later` holds where its outcome
// is to be told (it is then moved there), else it is made at once.
static std::string apply(const Command &command, Uint32 now, Done *later) {
    SDL_Event event = {};
    int index = command.kind == Command::TOGGLE || command.kind == Command::HOLD
                    ? findexpression(command.text.c_str())
                    : 0;
    if (index < 0) return "no expression named '" + quote(command.text.c_str()) + "'";
    switch (command.kind) {
    case Command::KEY:
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = (SDL_Scancode)command.value;
        handleevent(event);
        break;
    case Command::PRESS:
    case Command::RELEASE:
        if (command.kind == Command::PRESS)
            apply({Command::MOVE, 0, command.x, command.y, {}}, now, nullptr);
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
        if (index < 0) return "no expression named '" + quote(command.text.c_str()) + "'";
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
    case Command::SAY:
    case Command::VOICE: {
        bool speech = command.kind == Command::SAY;
        if (speech && characters(command.text) > MAXSAY)
            return "say takes at most " + std::to_string(MAXSAY) + " characters";
        if (later && *later) {
            voicequeue(speech, command.text, std::move(*later));
            *later = nullptr;
            break;
        }
        std::string error;
        if (!voicenow(speech, command.text, now, error)) return error;
        break;
    }
    case Command::PART: {
        std::string error;
        if (!editrequest(command.text, error)) return error;
        break;
    }
    case Command::TOGGLE:
        setexpression(expression == index ? 0 : index);
        break;
    case Command::HOLD:
        if (command.value && beforehold < 0) beforehold = expression;
        if (command.value) setexpression(index);
        if (!command.value && beforehold >= 0) setexpression(beforehold);
        if (!command.value) beforehold = -1;
        break;
    case Command::TALK:
        gate.pushtotalk = true;
        gate.talking = command.value != 0;
        break;
    case Command::MUTE:
        gate.muted = command.value < 0 ? !gate.muted : command.value != 0;
        break;
    default:
        return "not in this build";
    }
    return {};
}

std::string docommand(const Command &command, Uint32 now) {
    return apply(command, now, nullptr);
}

void docommand(const Command &command, Uint32 now, Done done) {
    std::string error = apply(command, now, &done);
    if (done) done(error); // not handed to the worker: done already
}
