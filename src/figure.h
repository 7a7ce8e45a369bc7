// The figure: eight body parts, their rest pose, the per-frame animation step and the
// two-link reaching solver that drives the arms.
#pragma once

#include <SDL.h>

struct Body {
    int pos[2];  // root: world position; others: offset from the parent in its rotated frame
    int gpos[2]; // world position of the sprite's top-left corner before rotation
    float a;     // local angle, relative to the parent's global angle
    float ga;    // global angle, as drawn
    float ainterp;
    float ta; // rest angle
    int parent;
    Sint8 texture;
};

extern Body body[8];
extern int points[3][2]; // reaching chain: hand, elbow, shoulder

float sinrand(int seed);
void bodysetup();
// Moves the parts' offsets to the sizes of the images in use, after a new figure is read; the
// pose stays as it is.
void placeparts();
void calcbody();
// One frame's animation step: the sway, the easing and the arms, then the reaching chain solved
// toward the pointer.
void animate();
void FABRIK(const int origin[2], const int dest[2]);
// Arm A's shoulder as drawn, in world coordinates: the point part 3's sprite turns about. The
// reaching chain is rooted there.
void shoulder(int xy[2]);
