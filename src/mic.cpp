// The microphone: a capture device whose newest values open the mouth in place of the clip's.
#include "mic.h"

#include "fail.h"
#include "lipsync.h"
#include "mouth.h"
#include "options.h"

#include <cstring>
#include <string>

Mic mic;

static const int MICRATE = 22050; // values a second, whatever the device gives

int listdevices(FILE *out) {
    if (SDL_Init(SDL_INIT_AUDIO) < 0)
        fail("Set SDL_AUDIODRIVER to a driver that works here, such as pulseaudio or alsa",
             "cannot start SDL's audio");
    for (int capture = 0; capture < 2; capture++) {
        int count = SDL_GetNumAudioDevices(capture);
        for (int i = 0; i < count; i++)
            fprintf(out, "%s: %s\n", capture ? "capture" : "output",
                    SDL_GetAudioDeviceName(i, capture));
    }
    SDL_Quit();
    return 0;
}

// The capture devices SDL lists, for a failure line. Start-up only: it builds a string.
static std::string capturedevices(int count) {
    if (count <= 0)
        return "Capture devices: none; connect a microphone, or pick another audio driver "
               "with SDL_AUDIODRIVER";
    std::string names = "Capture devices: ";
    for (int i = 0; i < count; i++) {
        if (i) names += ", ";
        names += '"' + std::string(SDL_GetAudioDeviceName(i, 1)) + '"';
    }
    return names + "; pick one with --mic-device NAME";
}

static bool listed(const char *name, int count) {
    for (int i = 0; i < count; i++)
        if (strcmp(SDL_GetAudioDeviceName(i, 1), name) == 0) return true;
    return false;
}

// How the messages name the device: "the capture device "X"" or "the default capture device".
static void nameforlines(Mic &m, const char *chosen) {
    char *name = nullptr;
    SDL_AudioSpec spec;
    if (chosen)
        snprintf(m.name, sizeof m.name, "the capture device \"%s\"", quote(chosen).c_str());
    else if (SDL_GetDefaultAudioInfo(&name, &spec, 1) == 0)
        snprintf(m.name, sizeof m.name, "the default capture device \"%s\"", name);
    else
        snprintf(m.name, sizeof m.name, "the default capture device");
    SDL_free(name);
    SDL_ClearError(); // many drivers cannot name their default; that is no failure
}

bool trymic(const char *chosen, Mic &m, std::string &error, std::string &hint) {
    memset(&m, 0, sizeof m);
    // A negative count means SDL cannot list the devices; the open below still decides.
    int count = SDL_GetNumAudioDevices(1);
    hint = capturedevices(count);
    if (count == 0) {
        SDL_SetError("SDL's %s audio driver lists none", SDL_GetCurrentAudioDriver());
        error = "no capture device";
        return false;
    }
    if (chosen && count > 0 && !listed(chosen, count)) {
        SDL_SetError("SDL lists no such device");
        error = "no capture device named \"" + quote(chosen) + "\"";
        return false;
    }
    nameforlines(m, chosen);
    SDL_AudioSpec want = {};
    want.freq = MICRATE;
    want.format = AUDIO_S16LSB; // the byte order the mouth reads
    want.channels = 1;
    want.samples = 256; // 12 ms a delivery: the mouth lags the voice by less than two frames
    // No allowed changes: SDL converts whatever the hardware gives into this format.
    m.device = SDL_OpenAudioDevice(chosen, 1, &want, nullptr, 0);
    if (!m.device) error = std::string("cannot open ") + m.name;
    return m.device != 0;
}

void openmic() {
    std::string error, hint;
    if (!trymic(options.micdevice, mic, error, hint)) fail(hint.c_str(), "%s", error.c_str());
}

void startmic(Uint32 now) {
    // The shapes' analysis is set up here, for the device that is now the microphone: set up
    // with the opening, a switch's closing of the old device tore down the new one's.
    if (options.shapes) livesetup(live, MICRATE);
    mic.start = now;
    SDL_PauseAudioDevice(mic.device, 0);
}

void micpush(Mic &m, const Uint8 *bytes, int length) {
    livepush(live, bytes, length); // the mouth's shapes, when they are asked for
    for (int i = 0; i + 1 < length; i += 2) {
        for (int at : {m.next, m.next + MICRING}) {
            m.ring[2 * at] = bytes[i];
            m.ring[2 * at + 1] = bytes[i + 1];
        }
        if (bytes[i] || bytes[i + 1]) m.heard = true;
        m.next = (m.next + 1) % MICRING;
    }
}

int micpeak(const Mic &m) {
    // The newest value is read in the upper copy, where the 49 before it lie just below.
    int newest = (m.next + MICRING - 1) % MICRING + MICRING;
    return mouthpeak(m.ring, sizeof m.ring, newest);
}

// What to do about a device that delivers only zeros: a page has no device list of its own; the
// browser chooses its microphone.
#ifdef __EMSCRIPTEN__
static const char ZEROHINT[] = "Choose another microphone, or unmute it, in the browser's "
                               "settings for this page, then reload";
#else
static const char ZEROHINT[] =
    "See the devices with --list-devices and pick one with --mic-device NAME";
#endif

void zeroline(const Mic &m, char *line, size_t size) {
    snprintf(line, size,
             "%s has delivered only silence (exact zeros) for five seconds: it may be the wrong "
             "input. %s",
             m.name, ZEROHINT);
}

void checkzeros(Mic &m, Uint32 now, FILE *err) {
    if (m.heard || m.warned || now - m.start < 5000) return;
    m.warned = true;
    char line[600];
    zeroline(m, line, sizeof line);
    fprintf(err, "figure: %s\n", line);
}

void hear() {
    if (!mic.device) return;
    static Uint8 chunk[4096];
    Uint32 got;
    while ((got = SDL_DequeueAudio(mic.device, chunk, sizeof chunk)) > 0)
        micpush(mic, chunk, (int)got);
    checkzeros(mic, SDL_GetTicks(), stderr);
}

void micremoved(SDL_AudioDeviceID which) {
    if (!mic.device || which != mic.device) return;
    SDL_CloseAudioDevice(mic.device);
    mic.device = 0;
    memset(mic.ring, 0, sizeof mic.ring); // the mouth shuts
    livefree(live);
    fprintf(stderr,
            "figure: %s was removed: the mouth stays shut. Restart with one of the devices "
            "from --list-devices\n",
            mic.name);
}

void closemic() {
    if (mic.device) SDL_CloseAudioDevice(mic.device);
    mic.device = 0;
    livefree(live);
}
