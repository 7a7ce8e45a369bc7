// Lip-sync: the nine mouth shapes of a voice, from a clip, from a live capture or from phonemes.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <vector>

// The shapes in the order of their letters; X, the mouth at rest, last.
enum Shape { SHAPEA, SHAPEB, SHAPEC, SHAPED, SHAPEE, SHAPEF, SHAPEG, SHAPEH, SHAPEX, SHAPES };

const char SHAPELETTERS[] = "ABCDEFGHX";
const int SHAPERATE = 100; // shapes a second: one for every 10 ms of the voice
// Steps a shape is shown at least, so that a frame at 30 a second sees it; the lips shut for a
// stop may be shorter.
const int SHAPEHOLD = 4;

// The shape of a phoneme named as espeak-ng names them ("p", "aI", "u:", "_:" for a pause) in
// the language of espeak-ng's voice `voice` ("en-us", "es", ...): the lips and jaw, not the
// spelling, so an open a is D except English's a of "cat" (C), the lower-mid o of Spanish,
// Finnish, Czech, Polish and Russian is E where the close-mid one elsewhere is F. SHAPENEXT for
// h and the glottal stop, which take the shape of the sound that follows.
const int SHAPENEXT = -1;
int phonemeshape(const char *name, const char *voice);

// The features of one 10 ms step of a voice: log band energies over the clip's loudness.
const int LIPBANDS = 20;
const int LIPFEATURES = LIPBANDS + 1; // and the step's loudness

// The spectrum of a voice at one rate: an FFT of 25 ms of values every 10 ms, summed into
// LIPBANDS bands. Set up once for a rate; a step then allocates nothing.
struct Lipspectrum {
    int rate = 0;
    int hop;                       // values a step
    int length;                    // values a window
    int size;                      // the FFT's length, a power of two at least `length`
    void *fft = nullptr;           // kiss_fftr_cfg
    std::vector<float> window;     // Welch's, `length` values
    float scale;                   // from a band's squared magnitudes to its power
    std::vector<float> in;         // `size` values
    std::vector<float> out;        // `size` + 2: the complex spectrum
    int first[LIPBANDS], last[LIPBANDS]; // each band's FFT bins, last exclusive; empty: none
};

// Sets `s` up for voices at `rate` values a second (8000 to 192000); false for another rate.
bool lipsetup(Lipspectrum &s, int rate);
void lipfree(Lipspectrum &s);
// The log2 band energies and log2 loudness (LIPFEATURES values, not yet normalised) of the
// `s.length` values from `values` on; values outside [0, count) count as silence.
void lipstep(Lipspectrum &s, const Sint16 *values, int count, int start, float *features);

// The raw features of every step of a clip of `count` values at `rate`: steps * LIPFEATURES.
void clipfeatures(const Sint16 *values, int count, int rate, std::vector<float> &features);
// The loudness a clip's features are measured against: a loud step's, never below a floor.
float cliploudness(const std::vector<float> &features);
// How far a clip's spectrum leans from the trained voices' `profile` in each band (the tilt its
// features are measured against), from its raw features and its loudness.
void cliptilt(const std::vector<float> &features, float loudness, const float *profile,
              float *tilt);
// Each shape held at least SHAPEHOLD steps but A: a shorter one becomes the start of the next.
void holdshapes(std::vector<Uint8> &shapes);
// The shape of each 10 ms step of a clip of `count` values at `rate`, looking ahead and behind.
void clipshapes(const Sint16 *values, int count, int rate, std::vector<Uint8> &shapes);
// The shape of each 10 ms step from phonemes starting at `ms` milliseconds (in order), over a
// voice of `steps` steps; before the first phoneme the mouth rests. A phoneme of SHAPENEXT takes
// the shape of the one after it (X at the end).
void phonemeshapes(const std::vector<int> &ms, const std::vector<int> &shape, int steps,
                   std::vector<Uint8> &shapes);

// Prints the shapes as cues, one a change, "SECONDS\tSHAPE", or as JSON with each cue's start
// and end, the last one ending at `seconds`, the voice's length.
void printcues(const std::vector<Uint8> &shapes, double seconds, bool json, FILE *out);

// The live analysis of a capture: each step decided from what has arrived so far.
struct Liplive {
    Lipspectrum spectrum;
    std::vector<Sint16> values; // the newest values, `spectrum.length` of them, in a ring
    int next;                   // where the next value goes in `values`
    int pending;                // values since the last step
    std::vector<float> history; // the last steps' normalised features, a ring
    int steps;                  // steps taken
    float loudness;             // the running loudness the features are measured against
    float tilt[LIPBANDS];       // the running spectral tilt they are measured against
    int shape;                  // the newest step's shape
    int held;                   // steps it has been shown
};

bool livesetup(Liplive &l, int rate);
void livefree(Liplive &l);
// Takes the little-endian 16-bit values of `bytes`; steps the analysis once for every 10 ms
// that they complete. Nothing before livesetup.
void livepush(Liplive &l, const Uint8 *bytes, int length);

// The shapes of the voice being drawn: the clip's, one for each step, or the live capture's.
extern std::vector<Uint8> voiceshapes;
extern Liplive live;
// The shape of the voice at value `position` of a clip at `rate`: the step it falls in; X past
// the end.
int shapeat(const std::vector<Uint8> &shapes, long long position, int rate);
