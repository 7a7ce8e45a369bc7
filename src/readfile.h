// Reading a file whole: a regular file only, under a size cap, opened so that it never waits.
#pragma once

#include <string>

// The most of each kind of file that is read. A settings file holds a few lines of options; a
// script, a timeline of text; an image, at most 8192 pixels on a side; a clip, about ten minutes
// of 48 kHz stereo. An endless or huge file must not fill the memory.
const long long SETTINGSLIMIT = 64LL * 1024;
const long long SCRIPTLIMIT = 1LL << 20;
const long long IMAGELIMIT = 64LL << 20;
const long long CLIPLIMIT = 128LL << 20;

enum Reading {
    READ,       // the bytes are there
    NOFILE,     // nothing has that name (or a folder on its way is missing)
    UNREADABLE, // it exists but is not a regular file, or cannot be opened or read
    TOOLARGE,   // a regular file larger than the cap
};

// Reads the file at `path` (UTF-8) whole into `bytes`, at most `limit` bytes. A FIFO, a socket,
// a device or a folder is refused without waiting for it. Anything but READ leaves `bytes`
// empty and the reason, without the path ("a folder, not a file"), in `error`.
Reading readfile(const char *path, long long limit, std::string &bytes, std::string &error);
// The cap as a message says it: "64 KiB", "1 MiB".
std::string sizetext(long long bytes);
