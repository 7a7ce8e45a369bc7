// The part images: a PNG drawn with its alpha, or a BMP whose white is transparent.
#pragma once

#include <SDL.h>

#include <string>

struct Texture {
    SDL_Texture *t;
    int w;
    int h;
};

// A PNG larger than this on a side is refused before it is decoded.
const int MAXIMAGESIDE = 8192;

// What to do when an asset is missing: where the program looks for it.
extern const char ASSETHINT[];

// Loads the image at `path` into `texture`, a texture of `renderer`: a PNG when the name ends in
// .png, otherwise a BMP. False, with one line naming the file in `error` (SDL's error text says
// why) and what to do about it in `hint`, if it cannot.
bool trytexture(SDL_Renderer *renderer, const char *path, Texture &texture, std::string &error,
                const char *&hint);
// Loads the image at `path` into a texture of `renderer`: a PNG when the name ends in .png,
// otherwise a BMP. Ends the start with status 1 and one line naming the file if it cannot.
Texture *loadtexture(SDL_Renderer *renderer, const char *path);
// The part image NAME.png in `folder` (ending in a separator), or NAME.bmp when there is no PNG of
// that name.
std::string partpath(const std::string &folder, const char *name);
// Loads the part image NAME.png from `folder` (ending in a separator), or NAME.bmp when there is
// no PNG of that name.
Texture *loadpart(SDL_Renderer *renderer, const std::string &folder, const char *name);
