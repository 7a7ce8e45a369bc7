// The microphone: a capture device whose newest values open the mouth in place of the clip's.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>

const int MICRING = 1024; // values kept; the mouth reads the newest 50

struct Mic {
    SDL_AudioDeviceID device; // 0: none open, or removed while running
    char name[300];           // the device as the messages name it
    // Little-endian 16-bit values, each stored twice, at value i and i + MICRING, so that the
    // newest 50 always lie side by side whatever the write position.
    Uint8 ring[4 * MICRING];
    int next;     // value index the next value is written to, 0 to MICRING - 1
    bool heard;   // a value other than 0 has arrived since the start
    Uint32 start; // tick count when capture started
    bool warned;  // the line about a device that delivers only zeros has been written
};

extern Mic mic;

// Prints every output and capture device SDL sees, one a line ("output: NAME", "capture: NAME")
// and returns the status to exit with. Ends the process if SDL's audio cannot start.
int listdevices(FILE *out);
// Opens the capture device of --mic-device, or the default one, as signed 16-bit mono at
// 22050 Hz. Ends the process when there is none, the name is unknown or it cannot be opened.
void openmic();
// Opens the capture device `chosen` (null: the default one) into `m` as openmic does. False,
// with what failed in `error`, SDL's error text set and the devices to pick from in `hint`, and
// no device in `m`, when it cannot.
bool trymic(const char *chosen, Mic &m, std::string &error, std::string &hint);
// Starts capturing; with --mouth shapes, the analysis of the shapes starts afresh.
void startmic(Uint32 now);
// Takes everything captured since the last call into the ring; once, after five seconds of
// nothing but zeros, writes a line on stderr naming the device. Without a microphone it does
// nothing, not even read the clock.
void hear();
// Appends the little-endian 16-bit values of `bytes` to the ring; a last odd byte is dropped.
void micpush(Mic &m, const Uint8 *bytes, int length);
// Peak magnitude of the ring's newest 50 values, as mouthpeak reads a clip.
int micpeak(const Mic &m);
// The line about a capture device that has delivered only zeros, without the program's name.
void zeroline(const Mic &m, char *line, size_t size);
// Writes the line about a capture device that has delivered only zeros since `m.start`, once,
// when five seconds have passed.
void checkzeros(Mic &m, Uint32 now, FILE *err);
// A capture device has gone away: if it is ours, close it and shut the mouth.
void micremoved(SDL_AudioDeviceID which);
void closemic();
