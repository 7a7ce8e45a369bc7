// Failure reporting: how a start that cannot go on ends.
#pragma once

#include <string>

// Ends a failed start with status 1, after one line on stderr: what failed (a printf format and
// its values), SDL's error text and the hint, what the user can do about it.
[[noreturn]] void fail(const char *hint, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Ends a failed start as fail() does, for what the user named (a file, a device): the line
// says `what`, then `name` quoted, also where SDL's error text repeats it.
[[noreturn]] void failnamed(const char *hint, const char *what, const char *name);
// A user's text as a message quotes it: at most its first 60 characters, then "…", with control
// characters shown by their code ("\x1B"), so that a refusal stays one readable line and never
// drives the terminal. Every message that repeats what a user or a file gave goes through it.
std::string quote(const char *text);
// SDL's error text, with `name` quoted wherever it repeats it.
std::string namedreason(const char *name);
// The same with the whole line ready: what failed, why and what to do.
[[noreturn]] void failwith(const char *line);
