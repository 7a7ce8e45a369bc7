// Drawing one frame: the background, the eight rotated sprites and the face on the head.
#pragma once

#include <SDL.h>

// Advances the face by one frame: the blink. Part of the frame's update, before draw.
void calcface();
// Draws the frame as the update left it and presents it; changes no state but the renderer's.
void draw();
// Draws the frame as draw does, short of the present: something more goes over it first.
void drawfigure();
// How far the bounce raises the figure in this frame, pixels.
float figurelift();
