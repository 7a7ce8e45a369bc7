// Failure reporting: how a start that cannot go on ends.
#pragma once

// Ends a failed start with status 1, after one line on stderr: what failed (a printf format and
// its values), SDL's error text and the hint, what the user can do about it.
[[noreturn]] void fail(const char *hint, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The same with the whole line ready: what failed, why and what to do.
[[noreturn]] void failwith(const char *line);
