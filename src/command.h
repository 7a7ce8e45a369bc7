// What a script line or a network client asks of the figure: a key, a button, the pointer or a
// setting, applied by the program through the same function whoever asks.
#pragma once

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
        PART,       // text: {"part": name, ...}, a part's keys as the figure file has them
    } kind;
    int value;
    int x, y;
    std::string text;
};
