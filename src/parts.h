// The pieces that loading an image, the animation step, the face and the playback clock are made
// of. The program's units keep them to themselves; they are declared here for the tests and the
// benchmark.
#pragma once

#include <SDL.h>

struct Body;
struct Spring;
struct Texture;

// Reads the image in `file` (closed here) into a texture of `renderer` and its size into
// `texture`: a PNG with its alpha, or a BMP with white transparent. False if the image cannot be
// read (the size stays 0) or the renderer cannot take it (the size is the image's); SDL's error
// text says why.
bool readtexture(SDL_Renderer *renderer, SDL_RWops *file, bool png, Texture &texture);
// Gives every fully transparent pixel of an RGBA image the mean colour of its visible
// neighbours (black when it has none), so that the smoothing of a scaled or turned sprite never
// shows the colour a transparent pixel happened to have.
void bleedtransparent(Uint8 *rgba, int w, int h);
// A colour-keyed image as 32-bit ARGB with premultiplied alpha: its keyed pixels become
// (0, 0, 0, 0), opaque ones stay as they are, others are multiplied by their alpha. A new surface,
// or null with SDL's error set.
SDL_Surface *premultiplied(SDL_Surface *keyed);

// The root's smooth pseudo-random sway, one segment of noise at a time.
struct Sway {
    int c;    // current segment
    float v;  // phase inside the segment
    float vv; // phase step per frame
};

// One frame of the sway: advances the state and returns the root's angle.
float sway(Sway &s);
// Eases part b toward its rest angle (unless frozen) and moves it after its parent p, whose
// pivot lies (dx, dy) world pixels from b's own before either turns.
void calcpart(Body &b, const Body &p, bool freeze, int dx = 0, int dy = 0);
// One frame of a spring part's swing: pushed back by its parent's turn, pulled toward its rest
// angle, held within its limit; frozen, it keeps its angle.
void springstep(Body &b, const Body &p, const Spring &s, bool freeze);
// Writes the arm angles from the reaching chain for the held mouse buttons.
void armposes();
// Moves point i of the chain to 150 pixels from point j, in the direction it lay in.
void pull(int i, int j);

// Advances the blink phase by one frame; it wraps after 79 frames.
void advanceblink(float &blinkfrq);
// The eye-opening factor at a blink phase (1 = open).
float blinkfactor(float blinkfrq);
// The peak the mouth opens with this frame: the microphone's newest values, or the clip's at the
// playback position.
int voicepeak();
// The bounce's next height: `lift` moved halfway toward `height` pixels times the mouth factor
// (at most 1), as the parts' positions move after their places.
float bounce(float lift, float mouth, int height);
// The face on the head part, in window pixels: eye 1, eyebrow 1, eye 2, eyebrow 2, mouth.
void facerects(const Body &head, const Texture &image, float blinkfactor, char brow1, char brow2,
               float mouth, SDL_Rect rects[5]);
// The mouth point on the head part, in window pixels: where the open mouth's middle lies at rest.
void mouthpoint(const Body &head, const Texture &image, int xy[2]);
// One of the nine mouth shapes as the face draws it about the mouth point `at`: one or two
// rectangles, black, or white for teeth (`white`); returns how many.
int shaperects(int shape, const int at[2], SDL_Rect rects[2], bool white[2]);
// Draws the mouth in this frame's shape on the head: the figure's own image of it, centred on
// the mouth point and turned with the head, or the shape's rectangles.
void drawmouth(const Body &head, const Texture &image, int lift);
// The shape the mouth takes this frame: the capture's newest, or the clip's at the playback
// position.
int voiceshape();

// The playback position t = now - start milliseconds into the clip, clamped to the int range.
int playposition(Uint32 start, Uint32 now, int freq);
// The clip byte at the given byte offset, or 0 outside the clip.
int clipbyte(const Uint8 *audio, int length, int offset);

// A render's length in frames: `seconds` when it is 0 or more, else the clip's `samples` at
// `freq` values a second, rounded up to a whole frame (at least one).
int renderframes(double seconds, long long samples, int freq);
// Turns ARGB pixels whose colours are premultiplied by their alpha into straight ones.
void unpremultiply(Uint32 *pixels, int count);
