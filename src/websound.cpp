// The browser's hold on sound: a page makes no sound before the visitor's first click or key.
#include "websound.h"

#include "app.h"
#include "mic.h"

#include <emscripten.h>

// SDL makes one audio context for its devices; browsers start it suspended and let it run after
// a gesture, or at once where the page may play sound without one.
static bool audiocontextruns() {
    return EM_ASM_INT({
        const context = Module.SDL2 && Module.SDL2.audioContext;
        return context && context.state == 'running';
    });
}

// The browser has handed SDL the microphone's stream: the visitor allowed it.
static bool micstreams() {
    return EM_ASM_INT(
        { return !!(Module.SDL2 && Module.SDL2.capture && Module.SDL2.capture.stream); });
}

Uint32 soundstart(Uint32 audiostart) {
    static bool started = false;
    if (started || (!window.audiodevice && !mic.device) || !audiocontextruns()) return audiostart;
    if (mic.device) {
        // Nothing arrives while the browser asks the visitor or waits for a gesture: the five
        // seconds of exact zeros count from when the microphone can deliver.
        if (!micstreams()) return audiostart;
        started = true;
        mic.start = SDL_GetTicks();
        return audiostart;
    }
    started = true;
    SDL_ClearQueuedAudio(window.audiodevice);
    SDL_ClearError(); // startaudio prints what queueing the clip leaves behind, nothing older
    return startaudio();
}
