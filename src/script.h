// Scripts: a timeline of input read from a file, "SECONDS ACTION [ARGUMENTS]" a line, handed to
// the program frame by frame as the commands a key, a button or the pointer becomes.
#pragma once

#include "command.h"

#include <SDL.h>

#include <string>
#include <vector>

// One line of a script: what happens, and when.
struct Cue {
    Uint32 at; // milliseconds from the start, rounded up: the first frame whose clock reaches it
    Command command;
    int line; // counted from 1
};

// The pointer going in a straight line from one place to the next `move` line's.
struct Glide {
    Uint32 from, to; // milliseconds
    int x0, y0, x1, y1;
};

struct Script {
    std::string path;
    std::vector<Cue> cues; // in time order
    std::vector<Glide> glides;
    Uint32 last;     // when the last line happens, milliseconds
    bool voices;     // a line starts a clip or speaks
    Uint32 voiceend; // when the last sound a line starts ends (it cuts the ones before short)
    size_t next; // the first cue not handed yet
    size_t glide;
};

// The script of --script; empty without one.
extern Script script;

// What the program does with a command at clock time `now` (the window's ticks, a render's frame
// clock): the entry's docommand. Returns why it could not, or an empty text.
typedef std::string (*Apply)(const Command &command, Uint32 now);

// Reads the lines of a script (`text`, from the file `path`, which relative clip paths start
// from); `expressions` are the names an `expression` line may give. False with
// "PATH:LINE: what is wrong" in `error` for the first bad line.
bool parsescript(const std::string &path, const std::string &text,
                 const std::vector<std::string> &expressions, Script &script, std::string &error);
// Reads the file at `path` and parses it; false with the reason when it cannot be read.
bool readscript(const char *path, const std::vector<std::string> &expressions, Script &script,
                std::string &error);
// Hands `apply` every cue whose time `clock` (milliseconds since the start) has reached and that
// was not handed yet, then the pointer's place on a glide under way; `now` goes to `apply`. A
// cue that cannot be done is named on stderr.
void playscript(Script &script, Uint32 clock, Uint32 now, Apply apply);
