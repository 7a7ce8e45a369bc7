// What a script line or a network client asks of the figure: a key, a button, the pointer or a
// setting, applied by the program through the same function whoever asks.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

struct Command {
    enum Kind {
        KEY,        // value: the key's SDL scancode, exactly as if pressed
        PRESS,      // value: SDL's button number; x, y: the pointer, window pixels
        RELEASE,    // value: SDL's button number
        MOVE,       // x, y: the pointer, window pixels
        EXPRESSION, // text: the expression's name
        BOUNCE,     // value: pixels
        BACKGROUND, // value: 0xRRGGBB
        SAY,        // text: what to say
        VOICE,      // text: a WAV file
        TOGGLE,     // text: an expression's name, shown if it is not, else the base figure
        HOLD,       // text: an expression's name; value: 1 shown while held, 0 let go
        TALK,       // value: 1 the talk key is down, 0 up (push-to-talk from then on)
        MUTE,       // value: 1 the mouth shut, 0 free, -1 the other of the two
        PART,       // text: {"part": name, ...}, a part's keys as the figure file has them
    } kind;
    int value;
    int x, y;
    std::string text;
};

// Does what a script line or a network client asks, at clock time `now` (the window's tick
// count, a render's frame clock): a key or a button exactly as the event pump does it. Returns
// why it could not, or an empty text.
std::string docommand(const Command &command, Uint32 now);
// The same for the window's clients: a say or a voice is made off the frame, and `done` is told
// the outcome (the reason, or an empty text) once the voice is in place; any other command is
// done at once and told at once.
void docommand(const Command &command, Uint32 now, std::function<void(const std::string &)> done);
