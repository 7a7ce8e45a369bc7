// Drawing one frame: the background, the eight rotated sprites and the face on the head.
#include "draw.h"

#include "app.h"
#include "expressions.h"
#include "figure.h"
#include "mic.h"
#include "mouth.h"
#include "options.h"
#include "parts.h"

#include <cmath>
#include <cstdlib>

static float blinkfrq; // the blink phase, moved on once a frame by calcface
static float lift;     // how far the figure is raised by the bounce, pixels

// The image part k is drawn with: the expression's, else the base figure's.
static const Texture &partimage(int k) {
    const Texture *image = expressionpart(k);
    return image ? *image : *window.texture[k];
}

void advanceblink(float &blinkfrq) {
    if (blinkfrq > 1.57079632675) blinkfrq = 0;
    blinkfrq = blinkfrq + 0.02;
}

float blinkfactor(float blinkfrq) {
    float b = fabs(sin((double)blinkfrq));
    if (b < 0.99) return 1;
    return (b - 0.99) * 100;
}

int voicepeak() {
    if (options.mic) return micpeak(mic);
    return mouthpeak(window.audio, window.audiolength, window.audiocurrentpoint);
}

// A face offset (fx, fy) from the head's bottom centre, turned with the head, in world pixels.
static void facepoint(const int anchor[2], float sn, float cs, int fx, int fy, int xy[2]) {
    xy[0] = anchor[0] + fx * cs - fy * sn;
    xy[1] = anchor[1] + fx * sn + fy * cs;
}

void facerects(const Body &head, const Texture &image, float blinkfactor, char brow1, char brow2,
               float mouth, SDL_Rect rects[5]) {
    float sn = sin((double)-head.ga);
    float cs = cos((double)head.ga);
    int anchor[2] = {head.gpos[0] + image.w / 2, head.gpos[1] - image.h};
    const int eyes[2] = {-30, 30};
    const char brows[2] = {brow1, brow2};
    int xy[2];
    for (int e = 0; e < 2; e++) {
        facepoint(anchor, sn, cs, eyes[e], 100, xy);
        SDL_Rect &eye = rects[2 * e];
        SDL_Rect &brow = rects[2 * e + 1];
        eye.x = xy[0];
        eye.y = (SCREENHEIGHT - xy[1]) + (1 - blinkfactor) * 7;
        eye.w = 15;
        eye.h = blinkfactor * 15;
        brow.x = eye.x;
        brow.y = eye.y - (brows[e] * 5 + 9);
        brow.w = 15;
        brow.h = 5;
    }
    facepoint(anchor, sn, cs, 0, 65, xy);
    rects[4].x = xy[0] - 15;
    rects[4].y = (SCREENHEIGHT - xy[1]) + (1 - mouth) * 7;
    rects[4].w = 40;
    rects[4].h = mouth * 15;
}

float bounce(float lift, float mouth, int height) {
    float target = height * (mouth < 1 ? mouth : 1);
    return lift * 0.5f + target * 0.5f; // the parts' own smoothing of their positions
}

void calcface() {
    advanceblink(blinkfrq);
    // The mouth the face draws this frame; without a bounce the figure stays down, to the pixel.
    float m = options.bounce ? mouth(voicepeak()) : 0;
    lift = bounce(lift, m, options.bounce);
}

static void drawface() {
    SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
    float b = blinkfactor(blinkfrq);
    float m = mouth(voicepeak());
    SDL_Rect rects[5];
    facerects(body[7], partimage(body[7].texture), b, window.keys[1], window.keys[2], m, rects);
    for (SDL_Rect &rect : rects) {
        rect.y -= (int)lift;
        SDL_RenderFillRect(window.renderer, &rect);
    }
}

void draw() {
    // Colours are premultiplied where frames are composited, so transparent is black as well.
    Uint32 rgb = options.transparent ? 0 : options.background;
    Uint8 alpha = options.transparent ? 0 : 255;
    SDL_SetRenderDrawColor(window.renderer, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, alpha);
    SDL_RenderClear(window.renderer);
    for (const Body &part : body) {
        const Texture &image = partimage(part.texture);
        SDL_Rect src = {0, 0, image.w, image.h};
        SDL_Rect dst = {part.gpos[0], SCREENHEIGHT - part.gpos[1] - (int)lift, image.w, image.h};
        SDL_Point centre = {64, 128}; // every sprite turns about this point, whatever its size
        SDL_RenderCopyEx(window.renderer, image.t, &src, &dst, part.ga * 57, &centre,
                         SDL_FLIP_NONE);
    }
    drawface();
    SDL_RenderPresent(window.renderer);
}
