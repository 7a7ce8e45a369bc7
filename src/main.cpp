// The entry and the main loop, with the event pump that turns input into the window flags.
#include "main.h"

#include "app.h"
#include "command.h"
#include "console.h"
#include "draw.h"
#include "figure.h"
#include "mic.h"
#include "options.h"
#ifdef FIGURE_RENDER
#include "render.h"
#endif
#ifdef __EMSCRIPTEN__
#include "websound.h"
#endif

#include <cstdio>
#include <cstdlib>

void eventkeydown(const SDL_Event &event) {
    switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_ESCAPE:
        window.shouldclose = 1;
        break;
    case SDL_SCANCODE_SPACE: // a random turn in [-1, 1) for every part; rand is never seeded
        for (Body &part : body) part.a = part.a + (2 * sinrand(rand()) - 1);
        break;
    case SDL_SCANCODE_F:
        window.keys[0] = !window.keys[0];
        break;
    case SDL_SCANCODE_N:
        window.keys[1] = !window.keys[1];
        break;
    case SDL_SCANCODE_M:
        window.keys[2] = !window.keys[2];
        break;
    default:
        break;
    }
}

void eventkeyup(const SDL_Event &) {}

static void mousebutton(Uint8 button, char held) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        window.mb[0] = held;
        break;
    case SDL_BUTTON_RIGHT:
        window.mb[1] = held;
        break;
    case SDL_BUTTON_MIDDLE:
        window.mb[2] = held;
        break;
    default:
        break;
    }
}

void handleevent(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        window.shouldclose = 1;
        break;
    case SDL_KEYDOWN:
        eventkeydown(event);
        break;
    case SDL_KEYUP:
        eventkeyup(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
        mousebutton(event.button.button, 1);
        break;
    case SDL_MOUSEBUTTONUP:
        mousebutton(event.button.button, 0);
        break;
    case SDL_AUDIODEVICEREMOVED:
        if (event.adevice.iscapture) micremoved(event.adevice.which);
        break;
    case SDL_MOUSEMOTION:
        window.mp[0] = event.motion.x;
        window.mp[1] = event.motion.y;
        break;
    default:
        break;
    }
}

void handleevents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleevent(event);
}

std::string docommand(const Command &command, Uint32 now) {
    SDL_Event event = {};
    switch (command.kind) {
    case Command::KEY:
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = (SDL_Scancode)command.value;
        handleevent(event);
        break;
    case Command::PRESS:
    case Command::RELEASE:
        if (command.kind == Command::PRESS)
            docommand({Command::MOVE, 0, command.x, command.y, {}}, now);
        event.type = command.kind == Command::PRESS ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = (Uint8)command.value;
        handleevent(event);
        break;
    case Command::MOVE:
        event.type = SDL_MOUSEMOTION;
        event.motion.x = command.x;
        event.motion.y = command.y;
        handleevent(event);
        break;
    case Command::BACKGROUND:
        options.background = (Uint32)command.value;
        options.transparent = false;
        break;
    case Command::VOICE: {
        std::string error;
        if (!setvoice(command.text.c_str(), now, error)) return error;
        break;
    }
    default:
        return "not in this build";
    }
    return {};
}

int SDL_main(int argc, char *argv[]) {
    attachconsole();
    FILE *errors = errorsink(); // a usage error of a double-click goes into a message box
    int status = parseoptions(argc, argv, stdout, errors);
    showerrors(errors);
    if (status >= 0) return status;
    if (options.listdevices) return listdevices(stdout);
    if (options.cues) return printvoicecues(stdout, stderr); // no window, no devices
#ifdef FIGURE_RENDER
    if (options.render) return render(); // no window, no devices
#endif
    printf("Hello world!\n");
    initSDL();
    bodysetup();
    startaudio();

    while (!window.shouldclose) {
#ifdef __EMSCRIPTEN__
        audiostart = soundstart(audiostart);
#endif
        handleevents();
        animate();
        hear();
        calcface();
        draw();
        SDL_Delay(32);
        clockstep(audiostart, SDL_GetTicks());
    }

    cleanup();
    return 0;
}

// SDL 2 renames main to SDL_main only where it brings its own entry; elsewhere forward to it.
#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE) && !defined(NO_ENTRY)
int main(int argc, char *argv[]) {
    return SDL_main(argc, argv);
}
#endif
