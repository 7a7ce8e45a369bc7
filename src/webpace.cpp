// The page's frame pacing: the browser gets control once a frame, in the program's own sleep.
#include <emscripten.h>

extern "C" void __real_emscripten_sleep(unsigned int ms);

// Every call of emscripten_sleep in the program and in SDL lands here (the linker's --wrap).
// SDL hands control to the browser after every present with a sleep of 0 ms. The program sleeps
// right after presenting anyway, and the browser shows the frame then; the extra turn would add
// a pass of the browser's rendering and at least 4 ms (a timer set from a timer's callback waits
// that long) to every frame.
extern "C" void __wrap_emscripten_sleep(unsigned int ms) {
    if (ms > 0) __real_emscripten_sleep(ms);
}
