// The mouth meter: how far a voice opens the mouth, the clip's and the microphone's alike.
#pragma once

#include <SDL.h>

// Peak magnitude of the 50 little-endian 16-bit values ending at value `position` of a buffer of
// `length` bytes; 0 once the position has reached the end.
int mouthpeak(const Uint8 *audio, int length, int position);
// The mouth rule: how far a peak opens the mouth, 1 for a peak of 6000 times the sensitivity; 0
// for a peak at or below the threshold.
float mouthfactor(int peak, float sensitivity, int threshold);
// What shuts the mouth whatever the voice: mute, and push-to-talk while its key is up.
struct Gate {
    bool muted;
    bool pushtotalk; // a talk key is bound, or a control client asked for talk
    bool talking;    // the talk key is held
};
extern Gate gate;
// The gate shuts the mouth this frame.
bool gateshut();
// This frame's mouth factor for a measured peak, with the options' sensitivity and threshold.
float mouth(int peak);
