// Drives the real program the same way on the desktop and in the browser, for the agreement
// test: linked into it with the linker's --wrap, it fixes the clock, feeds one script of input and
// writes every drawing call to a log. The program's own output is compared as it comes.
//
// SDL_Delay advances a fake millisecond clock by exactly the time asked for, so the playback
// position, and with it every printed number, depends on the frame count alone. In the browser
// the frame still gives control back to the page with a sleep of 0 ms.
//
// Environment: DRIVE_LOG, the file that receives the drawing calls (default draw.log).
#include <SDL.h>

#include "app.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
void __real_SDL_Delay(Uint32 ms);
int __real_SDL_SetRenderDrawColor(SDL_Renderer *renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
int __real_SDL_RenderClear(SDL_Renderer *renderer);
int __real_SDL_RenderCopyEx(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *src,
                            const SDL_Rect *dst, double angle, const SDL_Point *centre,
                            SDL_RendererFlip flip);
int __real_SDL_RenderFillRect(SDL_Renderer *renderer, const SDL_Rect *rect);
void __real_SDL_RenderPresent(SDL_Renderer *renderer);
}

namespace {

const long FRAMES = 300; // the frame after which the program is asked to quit

enum Kind { MOVE, DOWN, UP, KEY };

struct Step {
    long frame; // the input arrives before this frame's events are drained
    Kind kind;
    int a, b; // MOVE: x, y; DOWN, UP: button; KEY: scancode
};

// Every input the program acts on, while it assembles, sways, reaches and talks: the arms reach
// across the shoulder and above the head, arm B mirrors and copies, the figure is frozen and
// kicked, and the brows go up and down.
const Step SCRIPT[] = {
    {5, MOVE, 900, 230},
    {20, DOWN, SDL_BUTTON_LEFT, 0},
    {40, MOVE, 500, 150},
    {55, KEY, SDL_SCANCODE_N, 0},
    {60, DOWN, SDL_BUTTON_RIGHT, 0},
    {75, MOVE, 700, 600},
    {90, KEY, SDL_SCANCODE_SPACE, 0},
    {100, UP, SDL_BUTTON_RIGHT, 0},
    {101, DOWN, SDL_BUTTON_MIDDLE, 0},
    {120, KEY, SDL_SCANCODE_F, 0},
    {121, KEY, SDL_SCANCODE_M, 0},
    {130, KEY, SDL_SCANCODE_SPACE, 0},
    {150, MOVE, 100, 700},
    {170, UP, SDL_BUTTON_LEFT, 0},
    {171, UP, SDL_BUTTON_MIDDLE, 0},
    {180, KEY, SDL_SCANCODE_F, 0},
    {200, KEY, SDL_SCANCODE_N, 0},
    {210, DOWN, SDL_BUTTON_LEFT, 0},
    {211, MOVE, 1279, 0},
    {240, KEY, SDL_SCANCODE_SPACE, 0},
    {260, UP, SDL_BUTTON_LEFT, 0},
};

Uint32 ticks = 0;
long frame = 0;

FILE *drawlog() {
    static FILE *log = [] {
        const char *path = getenv("DRIVE_LOG");
        FILE *f = fopen(path && *path ? path : "draw.log", "w");
        if (!f) {
            perror("draw log");
            exit(3);
        }
        return f;
    }();
    return log;
}

void push(const Step &step) {
    SDL_Event event{};
    switch (step.kind) {
    case MOVE:
        event.type = SDL_MOUSEMOTION;
        event.motion.x = step.a;
        event.motion.y = step.b;
        break;
    case DOWN:
    case UP:
        event.type = step.kind == DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = (Uint8)step.a;
        break;
    case KEY:
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = (SDL_Scancode)step.a;
        break;
    }
    SDL_PushEvent(&event);
}

int textureindex(const SDL_Texture *texture) {
    for (int i = 0; i < 3; i++)
        if (window.texture[i] && window.texture[i]->t == texture) return i;
    return -1;
}

} // namespace

extern "C" {

Uint32 __wrap_SDL_GetTicks(void) {
    return ticks;
}

void __wrap_SDL_Delay(Uint32 ms) {
    ticks += ms;
    frame++;
    fprintf(drawlog(), "delay %u\n", (unsigned)ms);
    fflush(drawlog());
    for (const Step &step : SCRIPT)
        if (step.frame == frame) push(step);
    if (frame == FRAMES) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
#ifdef __EMSCRIPTEN__
    __real_SDL_Delay(0);
#endif
}

int __wrap_SDL_SetRenderDrawColor(SDL_Renderer *renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    fprintf(drawlog(), "colour %d %d %d %d\n", r, g, b, a);
    return __real_SDL_SetRenderDrawColor(renderer, r, g, b, a);
}

int __wrap_SDL_RenderClear(SDL_Renderer *renderer) {
    fputs("clear\n", drawlog());
    return __real_SDL_RenderClear(renderer);
}

int __wrap_SDL_RenderCopyEx(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *src,
                            const SDL_Rect *dst, double angle, const SDL_Point *centre,
                            SDL_RendererFlip flip) {
    // The angle in hexadecimal: the same frame means the same bits.
    fprintf(drawlog(), "copy %d %d %d %d %d -> %d %d %d %d %a about %d %d flip %d\n",
            textureindex(texture), src->x, src->y, src->w, src->h, dst->x, dst->y, dst->w, dst->h,
            angle, centre->x, centre->y, (int)flip);
    return __real_SDL_RenderCopyEx(renderer, texture, src, dst, angle, centre, flip);
}

int __wrap_SDL_RenderFillRect(SDL_Renderer *renderer, const SDL_Rect *rect) {
    fprintf(drawlog(), "fill %d %d %d %d\n", rect->x, rect->y, rect->w, rect->h);
    return __real_SDL_RenderFillRect(renderer, rect);
}

void __wrap_SDL_RenderPresent(SDL_Renderer *renderer) {
    fputs("present\n", drawlog());
    __real_SDL_RenderPresent(renderer);
}
}
