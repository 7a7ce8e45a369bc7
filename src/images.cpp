// The part images: a PNG drawn with its alpha, or a BMP whose white is transparent.
#include "images.h"

#include "fail.h"
#include "options.h"
#include "parts.h"
#include "readfile.h"

#include <climits>
#include <cstring>
#include <filesystem>

// Both guards: the size is checked before decoding, and the decoder refuses larger ones itself.
#define STBI_MAX_DIMENSIONS MAXIMAGESIDE
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

std::vector<std::string> figureimages = {"body.png", "head.png", "arm.png"};
std::vector<std::vector<std::string>> imageparts(3);

std::string filename(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string filestem(const std::string &name) {
    std::string file = filename(name);
    size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

const char ASSETHINT[] =
    "Run the program from the folder that holds resources/, or pass --resources DIR";
static const char PNGHINT[] = "Export the image again from your image editor, as PNG";

void bleedtransparent(Uint8 *rgba, int w, int h) {
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            Uint8 *p = rgba + 4 * ((size_t)y * w + x);
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int ny = y - 1; ny <= y + 1; ny++) {
                for (int nx = x - 1; nx <= x + 1; nx++) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const Uint8 *q = rgba + 4 * ((size_t)ny * w + nx);
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; c++) sum[c] += q[c];
                    count++;
                }
            }
            for (int c = 0; c < 3; c++) p[c] = count ? (Uint8)(sum[c] / count) : 0;
        }
    }
}

// Walks the chunks after the signature up to the end chunk, dropping the empty image data chunks
// that the decoder would copy from a null pointer. False for a file cut short before its end.
static bool walkchunks(Uint8 *bytes, size_t &size) {
    size_t at = 8;
    while (size - at >= 12) {
        Uint32 length;
        memcpy(&length, bytes + at, 4);
        length = SDL_SwapBE32(length);
        const Uint8 *type = bytes + at + 4;
        if (memcmp(type, "IEND", 4) == 0) return true;
        if (length == 0 && memcmp(type, "IDAT", 4) == 0) {
            memmove(bytes + at, bytes + at + 12, size - at - 12);
            size -= 12;
        } else if (length > size - at - 12) {
            return false;
        } else {
            at += 12 + (size_t)length;
        }
    }
    return false;
}

// The PNG in `file` (closed here) as an RGBA surface, or null with SDL's error set.
static SDL_Surface *readpng(SDL_RWops *file, int &w, int &h) {
    size_t size = 0;
    Uint8 *bytes = (Uint8 *)SDL_LoadFile_RW(file, &size, 1);
    if (!bytes) return nullptr;
    static const Uint8 SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    SDL_Surface *image = nullptr;
    // The size stands in the header, the first chunk, which is read here before any decoding.
    Uint32 width = 0, height = 0;
    if (size >= 24) {
        memcpy(&width, bytes + 16, 4);
        memcpy(&height, bytes + 20, 4);
        width = SDL_SwapBE32(width);
        height = SDL_SwapBE32(height);
    }
    int channels;
    if (size < sizeof SIGNATURE || memcmp(bytes, SIGNATURE, sizeof SIGNATURE) != 0) {
        SDL_SetError("not a PNG");
    } else if (size < 24 || memcmp(bytes + 12, "IHDR", 4) != 0) {
        SDL_SetError("cut short or corrupt in its header");
    } else if (width > MAXIMAGESIDE || height > MAXIMAGESIDE) {
        SDL_SetError("%u x %u pixels, larger than %d on a side", (unsigned)width, (unsigned)height,
                     MAXIMAGESIDE);
    } else if (!walkchunks(bytes, size)) {
        SDL_SetError("cut short: it has no end chunk");
    } else if (size > INT_MAX) {
        SDL_SetError("larger than 2 GB");
    } else {
        // Grey, palette and 16-bit images all come out as 8-bit RGBA.
        Uint8 *rgba = stbi_load_from_memory(bytes, (int)size, &w, &h, &channels, 4);
        if (!rgba) {
            SDL_SetError("%s", stbi_failure_reason());
        } else {
            bleedtransparent(rgba, w, h);
            image = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
            if (image)
                for (int y = 0; y < h; y++)
                    memcpy((Uint8 *)image->pixels + (size_t)y * image->pitch,
                           rgba + (size_t)y * w * 4, (size_t)w * 4);
            stbi_image_free(rgba);
        }
    }
    SDL_free(bytes);
    return image;
}

SDL_Surface *decodepng(SDL_RWops *file) {
    int w = 0, h = 0;
    return readpng(file, w, h);
}

SDL_Surface *premultiplied(SDL_Surface *keyed) {
    SDL_Surface *image = SDL_ConvertSurfaceFormat(keyed, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!image) return nullptr;
    SDL_SetColorKey(image, SDL_FALSE, 0);
    for (int y = 0; y < image->h; y++) {
        Uint32 *row = (Uint32 *)((Uint8 *)image->pixels + y * image->pitch);
        for (int x = 0; x < image->w; x++) {
            Uint32 a = row[x] >> 24;
            if (a == 255) continue;
            Uint32 r = (row[x] >> 16 & 0xFF) * a / 255, g = (row[x] >> 8 & 0xFF) * a / 255,
                   b = (row[x] & 0xFF) * a / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

// Colours already multiplied by their alpha, added over what lies below: a frame composited by
// the browser stays premultiplied, and a pixel filtered between a sprite's edge and its
// transparent surround keeps the edge's colour instead of taking on the key's white.
static const SDL_BlendMode PREMULTIPLIED = SDL_ComposeCustomBlendMode(
    SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
    SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);

// A keyed BMP is premultiplied over a transparent background where the renderer can blend it so
// (the page's canvas). SDL's software renderer, which draws renders, blends only straight
// colours; a PNG's transparent pixels already carry their neighbours' colours.
static bool premultiplies(SDL_Renderer *renderer, bool png) {
    SDL_RendererInfo info;
    if (png || !options.transparent || SDL_GetRendererInfo(renderer, &info) < 0) return false;
    return !(info.flags & SDL_RENDERER_SOFTWARE);
}

static bool preparetexture(SDL_Renderer *renderer, SDL_RWops *file, bool png, Texture &texture) {
    SDL_Surface *image;
    if (png) {
        int w = 0, h = 0;
        image = readpng(file, w, h);
        if (!image) return false;
    } else {
        image = SDL_LoadBMP_RW(file, 1);
        if (!image) return false;
    }
    texture.w = image->w;
    texture.h = image->h;
    if (!renderer) { // read to be checked, and for its size
        SDL_FreeSurface(image);
        return true;
    }
    if (!png) SDL_SetColorKey(image, SDL_TRUE, 0xFFFFFFFF); // white is transparent
    bool premultiply = premultiplies(renderer, png);
    if (premultiply) {
        SDL_Surface *keyed = image;
        image = premultiplied(keyed);
        SDL_FreeSurface(keyed);
        if (!image) return false;
    }
    // A surface with alpha gives a texture that blends.
    texture.t = SDL_CreateTextureFromSurface(renderer, image);
    SDL_FreeSurface(image);
    // A renderer without this blending draws the texture as it is: edges a little darker.
    if (texture.t && premultiply && SDL_SetTextureBlendMode(texture.t, PREMULTIPLIED) < 0)
        SDL_ClearError();
    return texture.t != nullptr;
}

bool readtexture(SDL_Renderer *renderer, SDL_RWops *file, bool png, Texture &texture) {
    // The window prints the library's error text once it has started. SDL's BMP loader clears it
    // first thing; a PNG clears it the same way, and a call inside SDL that failed on the way to
    // a texture that was made leaves no text, so both formats print the same.
    SDL_ClearError();
    if (!preparetexture(renderer, file, png, texture)) return false;
    SDL_ClearError();
    return true;
}

// One line of a failed start: what failed on the file at `path` (quoted short), SDL's error text
// and what to do.
static bool refuse(std::string &error, const char *hint, const std::string &what,
                   const char *path) {
    error = what + " " + quote(path) + ": " + namedreason(path) + ". " + hint;
    return false;
}

bool readimage(SDL_Renderer *renderer, const char *path, Texture &texture, std::string &error) {
    size_t length = strlen(path);
    bool png = length >= 4 && SDL_strcasecmp(path + length - 4, ".png") == 0;
    std::string bytes, why;
    Reading reading = readfile(path, IMAGELIMIT, bytes, why);
    if (reading != READ) {
        SDL_SetError("%s", why.c_str());
        if (reading == TOOLARGE)
            return refuse(error, "Use a smaller image", "cannot read the image", path);
        return refuse(error, ASSETHINT, "cannot open the image", path);
    }
    texture = Texture{};
    if (bytes.empty()) {
        SDL_SetError("the file is empty");
        return refuse(error, png ? PNGHINT : ASSETHINT, "cannot read the image", path);
    }
    SDL_RWops *file = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
    if (readtexture(renderer, file, png, texture)) return true;
    // The loaders refuse an image without pixels, so a size means it was read.
    if (texture.w == 0)
        return refuse(error, png ? PNGHINT : ASSETHINT, "cannot read the image", path);
    return refuse(error, png ? "Use a smaller image" : "Use a smaller BMP image",
                  "cannot make a texture of the " + std::to_string(texture.w) + " x " +
                      std::to_string(texture.h) + " image",
                  path);
}

Texture *loadtexture(SDL_Renderer *renderer, const char *path) {
    Texture loaded;
    std::string error;
    if (!readimage(renderer, path, loaded, error)) failwith(error.c_str());
    return new Texture{loaded};
}

std::string partpath(const std::string &folder, const char *name) {
    std::string png = folder + name + ".png";
    std::error_code error;
    // The folder is UTF-8, as SDL opens files; a narrow path on Windows is read in the ANSI code
    // page, and a PNG in a folder of another alphabet would go unseen.
    if (std::filesystem::exists(std::filesystem::u8path(png), error)) return png;
    return folder + name + ".bmp";
}

Texture *loadpart(SDL_Renderer *renderer, const std::string &folder, const char *name) {
    return loadtexture(renderer, partpath(folder, name).c_str());
}
