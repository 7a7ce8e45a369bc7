// The application record, start-up, shutdown and the voice clip with its playback clock.
#pragma once

#include "images.h"
#include "rigfile.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

extern int SCREENWIDTH;
extern int SCREENHEIGHT;

struct ProgramWindow {
    SDL_Renderer *renderer;
    SDL_Window *window;
    SDL_AudioDeviceID audiodevice;
    int audiolength;
    int audiocurrentpoint; // playback position, in 16-bit values
    Uint8 *audio;
    SDL_AudioSpec wavspec;
    char shouldclose;
    int mp[2];            // last mouse position, window pixels
    char mb[3];           // held: left, right, middle
    char keys[15];        // toggles: freeze (F), eyebrow 1 (N), eyebrow 2 (M)
    Texture *texture[64]; // the figure's images: body, head and arm for the built-in one
};

extern ProgramWindow window;
// The figure's own mouth images, mouth-A.png to mouth-X.png, in the order of the shapes; null
// where there is none, or without --mouth shapes.
extern Texture *mouthimages[9];
// The figure's own eye.png, eye-closed.png and brow.png; null where there is none.
extern Texture *faceimages[3];

// A voice clip as the program speaks it: signed 16-bit native-endian mono at its own rate.
struct Clip {
    SDL_AudioSpec spec;
    Uint8 *audio;   // the samples, or null
    Uint32 length;  // bytes
    bool converted; // the samples are SDL_malloc's, not the WAV loader's
};

// The tick count the playback clock counts from: taken when the voice starts.
extern Uint32 audiostart;

void initSDL();
// Reads the three images into textures of window.renderer and loads the clip (or opens the
// microphone); ends the process with the reason when one cannot be had.
void loadassets();
void loadaudio();
// The folder the assets are read from, ending in a separator: the chosen one, else resources/
// in the working folder, else the copy installed beside the program (basepath is where the
// program lies, as SDL_GetBasePath gives it, or null).
std::string findresources(const char *chosen, const char *basepath);
// Turns a loaded clip into signed 16-bit native-endian mono at its own rate, once; a clip in
// that format already is left untouched. Otherwise the loader's buffer is released and replaced
// by one from SDL_malloc. False, with SDL's error set, for a clip SDL cannot convert.
bool convertclip(SDL_AudioSpec &spec, Uint8 *&audio, Uint32 &length);
// Reads the WAV file at `path` as --voice does, converted as convertclip says. False, with the
// reason in `error` ("cannot load the voice clip PATH: why") and `clip` empty, if it cannot.
bool readclip(const char *path, Clip &clip, std::string &error);
void freeclip(Clip &clip);
// Makes `clip` the voice from its start, the clock counting from `now` (the window's tick count,
// a render's frame clock): the old clip is released, the device (unless muted) plays the new one
// and the microphone, if open, is closed. `clip` is taken over and left empty. False, with the
// reason, when no device plays its rate: the voice stays as it was.
bool usevoice(Clip &clip, Uint32 now, std::string &error);
// As usevoice, with the clip's mouth shapes already found (`shapes` is taken over): the frame
// does no analysis.
bool shapedvoice(Clip &clip, std::vector<Uint8> &shapes, Uint32 now, std::string &error);
// `text` spoken with espeak-ng's voice `voice` into `clip`, the shapes of its phonemes into
// `shapes`; false, with the reason, when it cannot be. Touches no state of the window.
bool speechclip(const char *text, const char *voice, Clip &clip, std::vector<Uint8> &shapes,
                std::string &error);
// readclip, then usevoice: false, with the reason, leaves the voice as it was.
bool setvoice(const char *path, Uint32 now, std::string &error);
// The WAV file the clip comes from: the chosen voice, else the figure folder's audio.wav.
std::string clippath();
// The folder the figure is read from, ending in a separator.
const std::string &resourcefolder();
// Makes the clip of clippath the voice again, from its start; as setvoice.
bool useclip(Uint32 now, std::string &error);
// Makes the capture device `device` (null: the default one) the voice at clock time `now`: the
// clip stops and the microphone, if open, is replaced. False, with the reason, leaves the voice
// as it was.
bool usemic(const char *device, Uint32 now, std::string &error);
// Makes `path` the voice the settings keep (--voice), once it is in place.
void keepvoice(const std::string &path);
// Prints the cues of the voice (the clip, or --say's text) on `out` and returns the status to
// exit with: 1, with one line on `err` naming the file, for a clip that cannot be read.
int printvoicecues(FILE *out, FILE *err);
// The figure file the figure is read from: --figure's, else figure.json in `folder` if there is
// one; empty for the built-in figure.
std::string figurefile(const std::string &folder);
// Reads the figure file at `path` and its images (each once) into textures of `renderer`: the
// image names in `files`, the textures in `images`, and for each part the index of its image in
// `index`. False, with one line naming the file, the part and why, if it cannot.
bool readfigure(SDL_Renderer *renderer, const std::string &path, FigureSpec &spec,
                std::vector<std::string> &files, std::vector<Texture> &images, int index[],
                std::string &error);
// Reads the figure file of `folder` (the resources), if there is one, as the start will, before
// any window opens: false, with the line, for a file the start would refuse.
bool checkfigure(const std::string &folder, std::string &error);
// The figure as it was read: where from, what its file says and which image each part has.
struct FigureFile {
    std::string folder;        // where its images are read, ending in a separator
    std::string path;          // the figure file; empty for the built-in figure
    FigureSpec spec;           // what the file says
    int index[MAXFIGUREPARTS]; // the image each of its parts is drawn with
    int changes;               // figures switched to since the start
};
extern FigureFile loaded;
// Reads the figure in `dir` (ending in a separator) with its mouths, face images and
// expressions, and swaps them in for the old one's: the figure file at `path`, or the built-in
// figure in the folder's images where `path` is empty; a voice that came from the old folder
// stays the voice. The parts are left where they were, for the caller to place. False, with the
// reason, leaves everything as it was.
bool loadfigure(const std::string &dir, const std::string &path, std::string &error);
// Makes `dir` the resources the settings keep (--resources), in place of any --figure.
void keepresources(const std::string &dir);
// figureimages and imageparts for a figure file's images.
void useimagenames(const FigureSpec &spec, const std::vector<std::string> &files,
                   const int index[]);
// The figure file in use, or empty for the built-in figure.
const std::string &figurein();
void cleanup();
// Releases what loadassets took, the renderer, the window and the devices.
void releaseassets();

// Queues the whole clip and starts the device (or, with the microphone, starts capturing),
// prints the library's error text and rewinds the playback position; returns the tick count the
// clock counts from, which it also keeps in `audiostart`.
Uint32 startaudio();
// Moves the playback position to `now` - `audiostart` milliseconds into the clip; it stays put
// once it has reached the clip's end.
void advanceclip(Uint32 audiostart, Uint32 now);
// Advances the playback position from the wall clock and prints the clip byte there; with the
// microphone, prints its newest peak divided by 128 instead.
void clockstep(Uint32 audiostart, Uint32 now);
