// libFuzzer harness: any bytes as an image file, through the program's own load path: SDL's BMP
// loader and the colour key, or (built with FUZZ_PNG) the PNG checks, the decoder and the
// transparent pixels' colours; then a texture on a software renderer, and the size it keeps.
#include "app.h"
#include "parts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef FUZZ_PNG
#define FUZZ_PNG false
#endif

static bool setup() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    window.renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!window.renderer) {
        fprintf(stderr, "no software renderer: %s\n", SDL_GetError());
        abort();
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = setup();
    (void)ready;
    Texture texture{};
    bool loaded = readtexture(window.renderer, SDL_RWFromConstMem(data, size), FUZZ_PNG, texture);
    // A texture always comes with the size of a real image; a failed one leaves nothing behind.
    if (loaded && (!texture.t || texture.w <= 0 || texture.h <= 0)) abort();
    if (!loaded && texture.t) abort();
    if (texture.t) SDL_DestroyTexture(texture.t);
    return 0;
}
