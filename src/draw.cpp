// Drawing one frame: the background, the eight rotated sprites and the face on the head.
#include "draw.h"

#include "app.h"
#include "expressions.h"
#include "figure.h"
#include "lipsync.h"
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
    if (gateshut()) return 0;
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

void mouthpoint(const Body &head, const Texture &image, int xy[2]) {
    float sn = sin((double)-head.ga);
    float cs = cos((double)head.ga);
    int anchor[2] = {head.gpos[0] + image.w / 2, head.gpos[1] - image.h};
    facepoint(anchor, sn, cs, 0, 65, xy);
    // The open mouth's rectangle starts 15 pixels left of the point and is 40 wide, 15 high.
    xy[0] += 5;
    xy[1] = SCREENHEIGHT - xy[1] + 7;
}

int shaperects(int shape, const int at[2], SDL_Rect rects[2], bool white[2]) {
    // Per shape: up to two rectangles, each its offset from the mouth point, size and colour.
    static const struct {
        int count;
        struct {
            int dx, dy, w, h;
            bool white;
        } r[2];
    } SHAPESET[SHAPES] = {
        {1, {{0, 0, 40, 5, false}}},                         // A: lips pressed, a wide line
        {2, {{0, 0, 36, 10, false}, {0, 0, 30, 4, true}}},   // B: teeth together
        {1, {{0, 0, 36, 16, false}}},                        // C: open
        {1, {{0, 2, 44, 26, false}}},                        // D: wide open
        {1, {{0, 0, 26, 16, false}}},                        // E: slightly rounded
        {1, {{0, 0, 14, 14, false}}},                        // F: puckered
        {2, {{0, 3, 34, 6, false}, {0, -2, 24, 5, true}}},   // G: upper teeth on the lower lip
        {2, {{0, 0, 34, 12, false}, {0, 5, 12, 12, false}}}, // H: tongue raised, deep below
        {1, {{0, 0, 26, 3, false}}},                         // X: at rest, a short thin line
    };
    if (shape < 0 || shape >= SHAPES) shape = SHAPEX;
    for (int i = 0; i < SHAPESET[shape].count; i++) {
        const auto &r = SHAPESET[shape].r[i];
        rects[i] = {at[0] + r.dx - r.w / 2, at[1] + r.dy - r.h / 2, r.w, r.h};
        white[i] = r.white;
    }
    return SHAPESET[shape].count;
}

int voiceshape() {
    if (gateshut()) return SHAPEX;
    if (options.mic) return live.shape;
    return shapeat(voiceshapes, window.audiocurrentpoint, window.wavspec.freq);
}

void drawmouth(const Body &head, const Texture &image, int lift) {
    int shape = voiceshape();
    int at[2];
    mouthpoint(head, image, at);
    at[1] -= lift;
    const Texture *own = expressionmouth(shape); // the expression's, else the base figure's
    if (!own) own = mouthimages[shape];
    if (own) {
        SDL_Rect dst = {at[0] - own->w / 2, at[1] - own->h / 2, own->w, own->h};
        SDL_RenderCopyEx(window.renderer, own->t, nullptr, &dst, head.ga * 57, nullptr,
                         SDL_FLIP_NONE);
        return;
    }
    SDL_Rect rects[2];
    bool white[2];
    int count = shaperects(shape, at, rects, white);
    for (int i = 0; i < count; i++) {
        Uint8 c = white[i] ? 255 : 0;
        SDL_SetRenderDrawColor(window.renderer, c, c, c, 255);
        SDL_RenderFillRect(window.renderer, &rects[i]);
    }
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
    float m = options.shapes ? 0 : mouth(voicepeak());
    SDL_Rect rects[5];
    const Texture &head = partimage(body[7].texture);
    facerects(body[7], head, b, window.keys[1], window.keys[2], m, rects);
    // With the shapes, the fifth rectangle, the open mouth, gives way to the shape.
    for (int i = 0; i < (options.shapes ? 4 : 5); i++) {
        rects[i].y -= (int)lift;
        SDL_RenderFillRect(window.renderer, &rects[i]);
    }
    if (options.shapes) drawmouth(body[7], head, (int)lift);
}

void drawfigure() {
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
}

void draw() {
    drawfigure();
    SDL_RenderPresent(window.renderer);
}
