// Drawing one frame: the background, the eight rotated sprites and the face on the head.
#pragma once

#include <SDL.h>

// Advances the face by one frame: the blink. Part of the frame's update, before draw.
void calcface();
// Draws the frame as the update left it; changes no state but the renderer's.
void draw();

// Peak magnitude of the 50 little-endian 16-bit values ending at value `position` of a buffer of
// `length` bytes; 0 once the position has reached the end. The clip's and the microphone's.
int mouthpeak(const Uint8 *audio, int length, int position);
