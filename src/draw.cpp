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

// The face's anchor on the part `head`, drawn with `image`, in world pixels: the pixel the rig
// names, or the image's bottom centre.
static void faceanchor(const Body &head, const Texture &image, int anchor[2]) {
    const int *at = rig.face.anchor;
    anchor[0] = head.gpos[0] + (at[0] < 0 ? image.w / 2 : at[0]);
    anchor[1] = head.gpos[1] - (at[0] < 0 ? image.h : at[1]);
}

// A face offset (fx, fy) from the anchor, turned with the head, in world pixels.
static void facepoint(const int anchor[2], float sn, float cs, int fx, int fy, int xy[2]) {
    xy[0] = anchor[0] + fx * cs - fy * sn;
    xy[1] = anchor[1] + fx * sn + fy * cs;
}

void facerects(const Body &head, const Texture &image, float blinkfactor, char brow1, char brow2,
               float mouth, SDL_Rect rects[5]) {
    float sn = sin((double)-head.ga);
    float cs = cos((double)head.ga);
    int anchor[2];
    faceanchor(head, image, anchor);
    const char brows[2] = {brow1, brow2};
    int xy[2];
    for (int e = 0; e < 2; e++) {
        facepoint(anchor, sn, cs, rig.face.eyes[e][0], rig.face.eyes[e][1], xy);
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
    facepoint(anchor, sn, cs, rig.face.mouth[0], rig.face.mouth[1], xy);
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
    int anchor[2];
    faceanchor(head, image, anchor);
    facepoint(anchor, sn, cs, rig.face.mouth[0], rig.face.mouth[1], xy);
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

// The figure's own image of a mouth shape: the expression's, else the base figure's; or null.
static const Texture *mouthimage(int shape) {
    const Texture *own = expressionmouth(shape);
    return own ? own : mouthimages[shape];
}

// An image centred on window pixel `at`, turned with the face's part.
static void drawcentred(const Texture &own, const int at[2], float ga) {
    SDL_Rect dst = {at[0] - own.w / 2, at[1] - own.h / 2, own.w, own.h};
    SDL_RenderCopyEx(window.renderer, own.t, nullptr, &dst, ga * 57, nullptr, SDL_FLIP_NONE);
}

void drawmouth(const Body &head, const Texture &image, int lift) {
    int shape = voiceshape();
    int at[2];
    mouthpoint(head, image, at);
    at[1] -= lift;
    if (const Texture *own = mouthimage(shape)) {
        drawcentred(*own, at, head.ga);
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

// The face's image `which` (eye, closed eye, brow): the expression's, else the figure's; or null.
static const Texture *faceimage(int which) {
    const Texture *own = expressionface(which);
    return own ? own : faceimages[which];
}

// A face offset (fx, fy) from the anchor on the part `head`, in window pixels.
static void facepixel(const Body &head, const Texture &image, int fx, int fy, int xy[2]) {
    int anchor[2];
    faceanchor(head, image, anchor);
    facepoint(anchor, sin((double)-head.ga), cos((double)head.ga), fx, fy, xy);
    xy[1] = SCREENHEIGHT - xy[1];
}

// Eye `e` and its brow as images where the figure has them, else as the rectangles; the
// rectangles' top-left corners are the face's points, 15 pixels square, so an image is centred
// 7 pixels right of and below it.
static void draweye(int e, const Body &head, const Texture &image, float blink, char raised,
                    const SDL_Rect rects[5], int lift) {
    const Texture *eye = faceimage(FACEEYE);
    const Texture *closed = faceimage(FACECLOSED);
    const Texture *brow = faceimage(FACEBROW);
    const int *at = rig.face.eyes[e];
    int xy[2];
    if (eye) {
        facepixel(head, image, at[0] + 7, at[1] - 7, xy);
        xy[1] -= lift;
        if (blink < 1 && closed) {
            drawcentred(*closed, xy, head.ga);
        } else {
            Texture squeezed = *eye; // a blink without a closed eye squeezes the open one
            squeezed.h = blink < 1 ? (int)(eye->h * blink) : eye->h;
            if (squeezed.h > 0) drawcentred(squeezed, xy, head.ga);
        }
    } else {
        SDL_RenderFillRect(window.renderer, &rects[2 * e]);
    }
    if (brow) {
        int eyeh = eye ? eye->h : 15;
        int up = eyeh / 2 + 4 + raised * 5 + brow->h / 2; // as far above as the rectangles
        facepixel(head, image, at[0] + 7, at[1] - 7 + up, xy);
        xy[1] -= lift;
        drawcentred(*brow, xy, head.ga);
    } else {
        SDL_RenderFillRect(window.renderer, &rects[2 * e + 1]);
    }
}

// The mouth that opens with the loudness: the figure's shut and open images where it has them,
// else the rectangle.
static void drawopenmouth(const Body &head, const Texture &image, const SDL_Rect &rect, int lift) {
    const Texture *own = mouthimage(rect.h > 0 ? SHAPED : SHAPEX);
    if (!own) {
        SDL_RenderFillRect(window.renderer, &rect);
        return;
    }
    int at[2];
    mouthpoint(head, image, at);
    at[1] -= lift;
    drawcentred(*own, at, head.ga);
}

void calcface() {
    advanceblink(blinkfrq);
    // The mouth the face draws this frame; without a bounce the figure stays down, to the pixel.
    float m = options.bounce ? mouth(voicepeak()) : 0;
    lift = bounce(lift, m, options.bounce);
}

static void drawface() {
    SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
    const Body &head = body[rig.face.part];
    const Texture &image = partimage(head.texture);
    float b = blinkfactor(blinkfrq);
    float m = options.shapes ? 0 : mouth(voicepeak());
    SDL_Rect rects[5];
    facerects(head, image, b, window.keys[1], window.keys[2], m, rects);
    for (SDL_Rect &rect : rects) rect.y -= (int)lift;
    const char raised[2] = {window.keys[1], window.keys[2]};
    for (int e = 0; e < 2; e++) draweye(e, head, image, b, raised[e], rects, (int)lift);
    // With the shapes, the fifth rectangle, the open mouth, gives way to the shape.
    if (options.shapes)
        drawmouth(head, image, (int)lift);
    else
        drawopenmouth(head, image, rects[4], (int)lift);
}

void drawfigure() {
    // Colours are premultiplied where frames are composited, so transparent is black as well.
    Uint32 rgb = options.transparent ? 0 : options.background;
    Uint8 alpha = options.transparent ? 0 : 255;
    SDL_SetRenderDrawColor(window.renderer, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, alpha);
    SDL_RenderClear(window.renderer);
    for (int k = 0; k < rig.count; k++) {
        int i = rig.order[k];
        const Body &part = body[i];
        const Texture &image = partimage(part.texture);
        SDL_Rect src = {0, 0, image.w, image.h};
        SDL_Rect dst = {part.gpos[0], SCREENHEIGHT - part.gpos[1] - (int)lift, image.w, image.h};
        SDL_Point centre = {rig.pivot[i][0], rig.pivot[i][1]}; // whatever the image's size
        SDL_RenderCopyEx(window.renderer, image.t, &src, &dst, part.ga * 57, &centre,
                         SDL_FLIP_NONE);
    }
    if (rig.face.part >= 0) drawface();
}

float figurelift() {
    return lift;
}

void draw() {
    drawfigure();
    SDL_RenderPresent(window.renderer);
}
