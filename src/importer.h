// Layered drawings made into figure folders: an OpenRaster file or a folder of PNG layers in,
// figure.json and one PNG a part out.
#pragma once

#include "rigfile.h"

#include <cstdio>
#include <string>
#include <vector>

// A box of pixels, x0 and y0 in it, x1 and y1 past it; empty when x1 <= x0.
struct Box {
    int x0, y0, x1, y1;
};

// What an import left out and wrote, for the lines it prints.
struct Imported {
    int parts = 0;
    std::vector<std::string> hidden; // layers left out because they were hidden
    std::vector<std::string> empty;  // layers left out because they had no opaque pixel
    std::vector<std::string> faces;  // face images written (eye.png, mouth-A.png...)
    bool voice = false;              // the voice was copied in as audio.wav
};

// Limits on what a drawing may hold, so that a hostile one is refused before it costs much.
const int MAXLAYERS = 256;           // layers and groups in stack.xml, PNG files in a folder
const long MAXENTRY = 64L << 20;     // bytes of one file inside the zip, once inflated
const long long DRAWINGLIMIT = 256LL << 20; // bytes of the .ora file itself
const long MAXPIXELS = 1L << 26;     // pixels of all the cropped parts together

// The valid part name of a layer's name: letters, digits, '-' and '_', other characters as '-',
// at most 32 characters; "layer" when nothing is left; "-2", "-3"... added where the name, in
// any case, is in `taken` already. The name is added to `taken`.
std::string cleanname(const std::string &raw, std::vector<std::string> &taken);
// The box of the pixels whose alpha is not 0 in an RGBA image of w x h, rows `pitch` bytes apart.
Box opaquebox(const unsigned char *rgba, int w, int h, int pitch);
// Reads the drawing (an .ora file, or a folder of PNG files of one size) and writes DIR with
// figure.json and the part and face images, and a copy of the WAV clip `voice` as audio.wav where
// there is one, so that the folder runs as it is. DIR must not exist or be empty; it is written
// into a folder beside it and renamed into place whole. False, with one line in `error`, writes
// nothing.
bool importdrawing(const std::string &drawing, const std::string &dir, Imported &done,
                   std::string &error, const std::string &voice = "");
// The folder a drawing dropped on the window is imported into: NAME-figure beside NAME.ora.
std::string importfolder(const std::string &drawing);
// figure --import: imports the drawing into DIR with a copy of `voice` (the clip the program
// would speak), saying on `out` what it wrote and left out, or on `err` in one line why it could
// not. The status to end with: 0, or 1.
int runimport(const char *drawing, const char *dir, const std::string &voice, FILE *out,
              FILE *err);
