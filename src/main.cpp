// The entry and the main loop, with the event pump that turns input into the window flags.
#include "main.h"

#include "app.h"
#include "command.h"
#include "console.h"
#include "draw.h"
#include "expressions.h"
#include "fail.h"
#include "figure.h"
#include "figures.h"
#include "hotkeys.h"
#include "mic.h"
#include "mouth.h"
#include "options.h"
#include "script.h"
#include "voicework.h"
#ifdef FIGURE_CONTROL
#include "control.h"
#include "parts.h"
#endif
#ifdef FIGURE_RENDERER
#include "render.h"
#elif defined(FIGURE_RENDER)
#include "launch.h"
#endif
#include "rigedit.h"
#ifdef FIGURE_SETTINGS
#include "settingswindow.h"
#endif
#ifdef FIGURE_IMPORT
#include "importer.h"
#endif
#ifdef __EMSCRIPTEN__
#include "websound.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <vector>

void eventkeydown(const SDL_Event &event) {
    switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_ESCAPE:
        window.shouldclose = 1;
        break;
    case SDL_SCANCODE_SPACE: // a random turn in [-1, 1) for every part; rand is never seeded
        for (int i = 0; i < rig.count; i++) body[i].a = body[i].a + (2 * sinrand(rand()) - 1);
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
    case SDL_SCANCODE_1: // 1 to 9 run on; without that many expressions a key does nothing
    case SDL_SCANCODE_2:
    case SDL_SCANCODE_3:
    case SDL_SCANCODE_4:
    case SDL_SCANCODE_5:
    case SDL_SCANCODE_6:
    case SDL_SCANCODE_7:
    case SDL_SCANCODE_8:
    case SDL_SCANCODE_9:
        setexpression(event.key.keysym.scancode - SDL_SCANCODE_1 + 1);
        break;
    case SDL_SCANCODE_0:
        setexpression(0);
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

// A refused drop is told where the user looks.
static void droprefused(const std::string &error) {
    fprintf(stderr, "figure: %s\n", error.c_str());
#ifdef FIGURE_SETTINGS
    settingsmessage(error);
#endif
}

// A file dropped on a window: a voice or a figure.
static void dropped(const char *path) {
#ifndef __EMSCRIPTEN__ // the page has no threads: its clip is read at once
    // Reading and analysing a long clip takes seconds: the worker does it while the figure moves.
    if (clipdrop(path)) {
        std::string name = path;
        voicequeue(false, name, [name](const std::string &error) {
            if (error.empty())
                keepvoice(name);
            else
                droprefused(error);
        });
        return;
    }
#endif
    std::string error;
    if (!dropfile(path, SDL_GetTicks(), error)) droprefused(error);
}

void handleevent(const SDL_Event &event) {
#ifdef FIGURE_SETTINGS
    if (settingsevent(event)) return;
#endif
    if (hotkeyevent(event)) return;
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
    case SDL_WINDOWEVENT: // with the settings window open, SDL sends no quit event of its own
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) window.shouldclose = 1;
        break;
    case SDL_DROPFILE:
        dropped(event.drop.file);
        SDL_free(event.drop.file);
        break;
    case SDL_DROPTEXT: // text dragged from another program: nothing to use
        SDL_free(event.drop.file);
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

// The hotkeys pressed and let go since the last frame, done as every other input is; a control
// client subscribed to them hears of each.
static void hotkeyframe(Uint32 now) {
    HotkeyPress press;
    while (hotkeynext(press)) {
        const Hotkey &hotkey = hotkeys[press.index];
        Command command;
        std::string error;
        if (hotkeycommand(hotkey, press.down, command)) error = docommand(command, now);
        if (!error.empty())
            fprintf(stderr, "figure: hotkey %s: %s\n", hotkey.keys.c_str(), error.c_str());
#ifdef FIGURE_CONTROL
        if (options.control) controlhotkey(hotkey.keys, hotkey.text, press.down);
#endif
    }
}

// What the options ask for that the assets' folder cannot give, found before anything starts:
// an expression that is not there, a script with a bad line. The status to end with, or -1.
static int checkstart(FILE *err) {
    char *basepath = SDL_GetBasePath();
    std::string folder = findresources(options.resources, basepath);
    SDL_free(basepath);
    std::vector<std::string> names;
    std::string error;
    if (!listexpressions(folder, names, error)) {
        fprintf(err, "figure: %s\n", error.c_str());
        return 1;
    }
    if (names.size() > (size_t)MAXEXPRESSIONS) names.resize(MAXEXPRESSIONS);
    if (options.expression && options.expression != std::string("base")) {
        bool known = false;
        std::string list = "base";
        for (const std::string &name : names) {
            known = known || name == options.expression;
            list += ", " + quote(name.c_str());
        }
        if (!known) {
            fprintf(err,
                    "figure: no expression named '%s' in %sexpressions: there are %s\nTry "
                    "'figure --help' for more.\n",
                    quote(options.expression).c_str(), quote(folder.c_str()).c_str(), list.c_str());
            return 2;
        }
    }
    if (!checkfigure(folder, error)) {
        fprintf(err, "figure: %s\n", error.c_str());
        return 1;
    }
    if (options.script && !readscript(options.script, names, script, error)) {
        fprintf(err, "%s\n", error.c_str());
        return 2;
    }
    if (!readhotkeys(options.hotkeys, names, hotkeys, error)) {
        fprintf(err, "figure: %s\n", error.c_str());
        return 2;
    }
    return -1;
}
// A script's line in the window: a say or a voice is made off the frame, as a client's is, and
// one that fails is named when it has; the page has no threads, and a render makes it at once.
static std::string scriptline(const Command &command, Uint32 now) {
#ifndef __EMSCRIPTEN__
    if (command.kind == Command::SAY || command.kind == Command::VOICE) {
        docommand(command, now, [](const std::string &error) {
            if (!error.empty())
                fprintf(stderr, "figure: %s: %s\n", script.path.c_str(), error.c_str());
        });
        return {};
    }
#endif
    return docommand(command, now);
}

#ifdef FIGURE_CONTROL
// What the control server's clients sent since the last frame, applied in order before the
// frame's own events; the state they ask about is this frame's.
static void controlframe(Uint32 now) {
    controlpublish(now, mouth(voicepeak()), options.shapes ? voiceshape() : -1);
    Command command;
    while (controlnext(command)) {
        if (command.kind != Command::PART) {
            docommand(command, now, controllater());
            continue;
        }
        std::string error = docommand(command, now); // a question: its answer, the part's values
        if (error.empty())
            controlanswer("part", partjson(command.text));
        else
            controllater()(error);
    }
}
#endif

// The frame on the screen: the figure, and the settings beside it in their own window, or on the
// page, which has one canvas, over it.
static void drawframe() {
#if defined(FIGURE_SETTINGS) && defined(__EMSCRIPTEN__)
    if (settingsopen()) {
        drawfigure();
        drawedit(window.renderer);
        drawsettings();
        SDL_RenderPresent(window.renderer);
        return;
    }
#endif
#if defined(FIGURE_SETTINGS) && !defined(__EMSCRIPTEN__)
    if (settingsopen()) { // the selected part outlined on the figure, the settings beside it
        drawfigure();
        drawedit(window.renderer);
        SDL_RenderPresent(window.renderer);
        drawsettings();
        return;
    }
#endif
    draw();
}

int SDL_main(int argc, char *argv[]) {
#ifdef FIGURE_RENDERER
    renderprogram = true;
#endif
    attachconsole();
    FILE *errors = errorsink(); // a usage error of a double-click goes into a message box
    int status = parseoptions(argc, argv, stdout, errors);
#ifdef FIGURE_IMPORT
    if (status < 0 && options.importdrawing) { // no window, no figure of its own
        // The folder gets the voice the program would speak, so that it runs as it is.
        char *basepath = SDL_GetBasePath();
        std::string voice = options.voice
                                ? options.voice
                                : findresources(options.resources, basepath) + "audio.wav";
        SDL_free(basepath);
        status = runimport(options.importdrawing, options.importdir, voice, stdout, errors);
        showerrors(errors);
        return status;
    }
#endif
    if (status < 0 && !options.listdevices) status = checkstart(errors);
    showerrors(errors);
    if (status >= 0) return status;
    if (options.listdevices) return listdevices(stdout);
    if (options.cues) return printvoicecues(stdout, stderr); // no window, no devices
    if (options.writefigure) return writefigure(options.writefigure, stderr);
#ifdef FIGURE_RENDER
#ifdef FIGURE_RENDERER
    return render(docommand); // no window, no devices
#else
    if (options.render) return startrender(argv); // figure-render draws it: no window here
#endif
#endif
    printf("Hello world!\n");
#ifdef FIGURE_CONTROL
    // Before the window: a port that cannot be had ends the start at once.
    std::string error;
    if (options.control &&
        !controlstart(options.control, options.controltoken, options.controlorigins, error))
        fail("Choose another port with --control, or end the program that holds it", "%s",
             error.c_str());
#endif
    initSDL();
    hotkeysstart(window.window);
    posefigure();
    Uint32 start = startaudio(); // the script's clock counts from here, whatever voice it starts

    while (!window.shouldclose) {
#ifdef __EMSCRIPTEN__
        audiostart = soundstart(audiostart);
#endif
        if (options.script) { // the clock is read only where a script needs it
            Uint32 now = SDL_GetTicks();
            playscript(script, now - start, now, scriptline);
        }
        if (voicewaiting()) voicetake(SDL_GetTicks()); // the voices made off the frame
#ifdef FIGURE_CONTROL
        if (options.control) controlframe(SDL_GetTicks());
#endif
        if (!hotkeys.empty()) hotkeyframe(SDL_GetTicks()); // the clock only where one is bound
        handleevents();
        animate();
        hear();
        calcface();
        drawframe();
        SDL_Delay(32);
        clockstep(audiostart, SDL_GetTicks());
    }

#ifdef FIGURE_SETTINGS
    closesettings();
#endif
    voicestop(); // before the server: its jobs hold the clients they answer
#ifdef FIGURE_CONTROL
    controlstop();
#endif
    hotkeysstop();
    cleanup();
    return 0;
}

// SDL 2 renames main to SDL_main only where it brings its own entry; elsewhere forward to it.
#if !defined(SDL_MAIN_NEEDED) && !defined(SDL_MAIN_AVAILABLE) && !defined(NO_ENTRY)
int main(int argc, char *argv[]) {
    return SDL_main(argc, argv);
}
#endif
