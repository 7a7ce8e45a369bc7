// The figure: its parts, their rest pose, the per-frame animation step and the two-link reaching
// solver that drives the arms. The built-in figure has eight parts; a figure file gives others.
#pragma once

#include <SDL.h>

// A figure has at most this many parts, and as many images.
const int MAXPARTS = 64;
// One degree in radians: a figure file's angles are degrees, the figure's radians.
const double DEGREE = 3.14159265358979323846 / 180;

struct Body {
    int pos[2];  // root: world position; others: offset from the parent in its rotated frame
    int gpos[2]; // world position of the sprite's top-left corner before rotation
    float a;     // local angle, relative to the parent's global angle
    float ga;    // global angle, as drawn
    float ainterp;
    float ta; // rest angle
    int parent;
    Sint8 texture;
    float swing;    // a spring part's angular velocity, radians a frame
    float parentga; // a spring part's parent's global angle a frame earlier
};

// A part that lags behind its parent's turning and swings back: hair, ears, a tail.
struct Spring {
    bool on;
    float stiffness, damping; // 0 to 1
    float limit;              // the largest swing from the rest angle, radians
};

// The face: the part it is drawn on and its points, each an offset in world pixels (y up) from
// the anchor, a pixel of the part's image: eye rectangles' top-left corners, the mouth point.
struct Face {
    int part;      // index in body, or -1: no face
    int anchor[2]; // -1, -1: the bottom centre of the image drawn

    int eyes[2][2];
    int mouth[2];
};

// The figure as a whole, beyond the parts' motion.
struct Rig {
    int count;                // parts in body, parents before children; the root first
    int order[MAXPARTS];      // drawing order: indices in body, the first drawn first
    char names[MAXPARTS][33]; // the parts' names
    int pivot[MAXPARTS][2];   // the image pixel each sprite turns about, from its top-left
    float rest[MAXPARTS];     // the rest angles as set up, radians
    Spring spring[MAXPARTS];
    int reach[2][2];          // the chains the buttons move (A, then B): upper part, lower part;
                              // -1 where there is none
    Face face;
};

extern Body body[MAXPARTS];
extern Rig rig;
extern int points[3][2]; // reaching chain: hand, elbow, shoulder

float sinrand(int seed);
// The built-in figure's eight parts in their rest pose, from the sizes of the three images in
// window.texture.
void bodysetup();
// Moves the parts' offsets to the sizes of the images in use, after a new figure is read; the
// pose stays as it is.
void placeparts();
void calcbody();
// One frame's animation step: the sway, the easing and the arms, then the reaching chain solved
// toward the pointer.
void animate();
void FABRIK(const int origin[2], const int dest[2]);
// Arm A's shoulder as drawn, in world coordinates: the point its upper part's sprite turns about.
// The reaching chain is rooted there.
void shoulder(int xy[2]);
// True while the figure is the built-in one.
bool builtinfigure();

struct FigureSpec;
// Makes the figure the one `spec` describes, its part i drawn with image images[i] of the size
// sizes[images[i]] (width, height), from its rest pose; parts travel in from the corner as the
// built-in figure's do. False, and nothing changes, for a spec that is not one tree.
bool usefigure(const FigureSpec &spec, const int sizes[][2], const int images[]);
// Makes the figure the one `spec` describes as usefigure does, but each part of the same name
// keeps where it is drawn, its angle and its swing: an edit shows while the figure moves on.
bool refigure(const FigureSpec &spec, const int sizes[][2], const int images[]);
// The figure in use as a figure file describes it, with the image names of figureimages;
// `headsize` is the size of the face part's image, where the face is anchored at its bottom
// centre.
void describefigure(FigureSpec &spec, const int headsize[2]);
