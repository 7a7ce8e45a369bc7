// What one frame costs: the figure's own work (animation step, reach and face, with the mouth on
// the clip or on the microphone), and drawing the frame with SDL's software renderer into a
// 1280x720 surface.
#include "framework.h"

#include "app.h"
#include "draw.h"
#include "figure.h"
#include "lipsync.h"
#include "mic.h"
#include "options.h"

#include <benchmark/benchmark.h>

static void BM_FrameWork(benchmark::State &state) {
    FrameWork work;
    setupframework(work, 128);
    for (int i = 0; i < 200; i++) stepframe(work); // let the figure assemble first
    for (auto _ : state) {
        stepframe(work);
        benchmark::DoNotOptimize(work.rects);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameWork);

// The same for a figure of 64 parts, 8 of them on springs.
static void BM_FrameWork64(benchmark::State &state) {
    FrameWork work;
    setupframework(work, 128);
    manyparts();
    for (int i = 0; i < 200; i++) stepframe(work);
    for (auto _ : state) {
        stepframe(work);
        benchmark::DoNotOptimize(work.rects);
        benchmark::ClobberMemory();
    }
    bodysetup();
}
BENCHMARK(BM_FrameWork64);

// The same with the mouth on the microphone: the capture queue of a real (dummy) device taken,
// a frame's worth of voice into the ring, the peak of its newest 50 values; with the shapes, the
// live analysis of every 10 ms that arrived as well.
static void micframes(benchmark::State &state, bool shapes) {
    FrameWork work;
    setupframework(work, 128);
    options.shapes = shapes;
    if (!setupmic()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (int i = 0; i < 200; i++) stepframe(work);
    for (auto _ : state) {
        stepframe(work);
        benchmark::DoNotOptimize(work.rects);
        benchmark::ClobberMemory();
    }
    closemic();
    options.mic = false;
    options.shapes = false;
}

static void BM_MicFrameWork(benchmark::State &state) {
    micframes(state, false);
}
BENCHMARK(BM_MicFrameWork);

static void BM_MicShapesFrameWork(benchmark::State &state) {
    micframes(state, true);
}
BENCHMARK(BM_MicShapesFrameWork);

// The whole analysis of a clip, as --cues and --mouth shapes do it once: per second of sound.
static void BM_ClipShapes(benchmark::State &state) {
    FrameWork work;
    setupframework(work, 128);
    int values = 10 * 22050;
    std::vector<Uint8> shapes;
    for (auto _ : state) {
        clipshapes((const Sint16 *)work.clip.data(), values, 22050, shapes);
        benchmark::DoNotOptimize(shapes.data());
    }
    state.counters["x real time"] =
        benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClipShapes)->Unit(benchmark::kMillisecond);

// A 128x128 24-bit sprite like the real ones: white (transparent) around a coloured block.
static SDL_Surface *testsprite(Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 128, 128, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
    SDL_Rect block = {32, 8, 64, 120};
    SDL_FillRect(s, &block, SDL_MapRGB(s->format, r, g, b));
    SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 255, 255, 255));
    return s;
}

static void BM_Draw(benchmark::State &state) {
    SDL_Surface *target =
        SDL_CreateRGBSurfaceWithFormat(0, SCREENWIDTH, SCREENHEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer *renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        SDL_FreeSurface(target);
        return;
    }
    FrameWork work;
    setupframework(work, 128);
    window.renderer = renderer;
    // 1: smoothly turned sprites, as the window and a render draw them.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, state.range(0) ? "linear" : "nearest");
    const Uint8 colours[3][3] = {{66, 133, 204}, {244, 200, 160}, {118, 172, 230}};
    for (int i = 0; i < 3; i++) {
        SDL_Surface *sprite = testsprite(colours[i][0], colours[i][1], colours[i][2]);
        window.texture[i]->t = sprite ? SDL_CreateTextureFromSurface(renderer, sprite) : nullptr;
        SDL_FreeSurface(sprite);
        if (!window.texture[i]->t) {
            state.SkipWithError(SDL_GetError());
            break;
        }
    }
    if (state.range(1)) manyparts();
    for (int i = 0; i < 200; i++) stepframe(work);
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
    bodysetup();
    for (int i = 0; i < 3; i++) {
        SDL_DestroyTexture(window.texture[i]->t);
        window.texture[i]->t = nullptr;
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    window.renderer = nullptr;
}
// Second argument 1: the figure of 64 parts.
BENCHMARK(BM_Draw)->Args({0, 0})->Args({1, 0})->Args({1, 1});

BENCHMARK_MAIN();
