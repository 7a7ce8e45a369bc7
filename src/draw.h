// Drawing one frame: the background, the eight rotated sprites and the face on the head.
#pragma once

#include <SDL.h>

struct Body;
struct Texture;

void draw();

// Advances the blink phase by one frame and returns the eye-opening factor (1 = open).
float blink(float &blinkfrq);
// Peak magnitude of the 50 little-endian 16-bit values ending at value `position` of a buffer of
// `length` bytes; 0 once the position has reached the end.
int mouthpeak(const Uint8 *audio, int length, int position);
// The mouth rule, for the clip and the microphone alike: how far a peak opens the mouth, 1 for a
// peak of 6000 times the sensitivity; 0 for a peak at or below the threshold.
float mouthfactor(int peak, float sensitivity, int threshold);
// This frame's mouth factor: the clip's peak at the playback position, or the microphone's
// newest, through the mouth rule with the options' sensitivity and threshold.
float mouth();
// The face on the head part, in window pixels: eye 1, eyebrow 1, eye 2, eyebrow 2, mouth.
void facerects(const Body &head, const Texture &image, float blinkfactor, char brow1, char brow2,
               float mouth, SDL_Rect rects[5]);
