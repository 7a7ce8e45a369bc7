// The part images: a PNG drawn with its alpha, or a BMP whose white is transparent.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

struct Texture {
    SDL_Texture *t;
    int w;
    int h;
};

// The figure's image files, in the order of window.texture: body, head and arm for the built-in
// figure (each .png, else .bmp).
extern std::vector<std::string> figureimages;
// For each of them, the names of the parts drawn with it (none for the built-in figure): an
// expression's image may be named after either.
extern std::vector<std::vector<std::string>> imageparts;
// A file name without its folder and its extension.
std::string filestem(const std::string &name);
// A file name without its folder.
std::string filename(const std::string &path);

// A PNG larger than this on a side is refused before it is decoded.
const int MAXIMAGESIDE = 8192;

// The PNG in `file` (closed here) as an RGBA32 surface, its size checked in its header before it
// is decoded; null with SDL's error set.
SDL_Surface *decodepng(SDL_RWops *file);

// What to do when an asset is missing: where the program looks for it.
extern const char ASSETHINT[];

// Reads the image at `path` into a texture of `renderer`: a PNG when the name ends in .png,
// otherwise a BMP; without a renderer, only its size, with no texture. False, with one line naming the file, why and what to do in `error`, if it
// cannot.
bool readimage(SDL_Renderer *renderer, const char *path, Texture &texture, std::string &error);
// readimage, ending the start with status 1 and that line if it cannot.
Texture *loadtexture(SDL_Renderer *renderer, const char *path);
// The part image NAME.png in `folder` (ending in a separator), or NAME.bmp when there is no PNG
// of that name.
std::string partpath(const std::string &folder, const char *name);
// Loads the part image at partpath(folder, name).
Texture *loadpart(SDL_Renderer *renderer, const std::string &folder, const char *name);
