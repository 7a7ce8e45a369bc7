// The event pump: real SDL events pushed onto the queue, then drained into the window flags.
#include "app.h"
#include "command.h"
#include "figure.h"
#include "lipsync.h"
#include "main.h"
#include "mic.h"
#include "options.h"
#include "voicework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Holds a copy of the window fields the event pump writes: the close flag, the three key toggles,
// the three mouse buttons and the pointer position. The cases compare these copies, so a failure
// prints both sides with the operator below.
struct Flags {
    char shouldclose;
    char keys[3];
    char mb[3];
    int mp[2];
};

bool operator==(const Flags &a, const Flags &b) {
    return a.shouldclose == b.shouldclose && !memcmp(a.keys, b.keys, 3) && !memcmp(a.mb, b.mb, 3) &&
           a.mp[0] == b.mp[0] && a.mp[1] == b.mp[1];
}

// Prints the digits of each array run together, so "keys 101" reads as the first and third toggles
// on and the second off.
std::ostream &operator<<(std::ostream &os, const Flags &f) {
    return os << "close " << (int)f.shouldclose << " keys " << (int)f.keys[0] << (int)f.keys[1]
              << (int)f.keys[2] << " mb " << (int)f.mb[0] << (int)f.mb[1] << (int)f.mb[2] << " mp "
              << f.mp[0] << "," << f.mp[1];
}

Flags flags() {
    Flags f;
    f.shouldclose = window.shouldclose;
    memcpy(f.keys, window.keys, 3);
    memcpy(f.mb, window.mb, 3);
    f.mp[0] = window.mp[0];
    f.mp[1] = window.mp[1];
    return f;
}

// Zeroes the whole window record before writing the flags. Fields that Flags does not hold, such
// as the audio pointers, then start at zero in every case, and a case cannot inherit state from
// the one before it.
void setflags(const Flags &f) {
    memset(&window, 0, sizeof window);
    window.shouldclose = f.shouldclose;
    memcpy(window.keys, f.keys, 3);
    memcpy(window.mb, f.mb, 3);
    window.mp[0] = f.mp[0];
    window.mp[1] = f.mp[1];
}

// The key symbol is filled from the current layout's mapping of the scancode, so the event looks
// like one SDL would deliver. Tests that want the symbol and the scancode to disagree overwrite it
// afterwards.
SDL_Event key(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return e;
}

SDL_Event down(SDL_Scancode code, Uint8 repeat = 0) {
    return key(SDL_KEYDOWN, code, repeat);
}
SDL_Event up(SDL_Scancode code) {
    return key(SDL_KEYUP, code);
}

// Gives the press a click count of one and a state that matches its type, as SDL sets it for a
// real single click.
SDL_Event button(Uint32 type, Uint8 which) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return e;
}

SDL_Event press(Uint8 which) {
    return button(SDL_MOUSEBUTTONDOWN, which);
}
SDL_Event release(Uint8 which) {
    return button(SDL_MOUSEBUTTONUP, which);
}

// Only the absolute position is set; the relative motion stays zero.
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// The iscapture byte separates a removed microphone from a removed output device with the same
// number. The removal test relies on this to check that only the capture case closes the
// microphone.
SDL_Event removed(SDL_AudioDeviceID which, Uint8 iscapture) {
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = which;
    e.adevice.iscapture = iscapture;
    return e;
}

// The event queue needs the video subsystem, so it is started once for the whole suite. Tests that
// open a microphone start and stop the audio subsystem themselves.
class Events : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    // Pumping and then flushing drops any events left by an earlier test or by the system. The
    // checks that the queue is empty after handleevents would fail otherwise.
    void SetUp() override {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        memset(&window, 0, sizeof window);
        memset(body, 0, sizeof body);
    }

    void pushall(const std::vector<SDL_Event> &events) {
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

// Each case starts from before, pushes its events in order, makes a single handleevents call and
// must end at after.
struct EventCase {
    const char *name;
    Flags before;
    std::vector<SDL_Event> events;
    Flags after;
};

// HELD has all three buttons down and TOGGLED has all three keys on. Releases and repeated presses
// can only be seen when starting from these.
const Flags NONE = {0, {0, 0, 0}, {0, 0, 0}, {0, 0}};
const Flags HELD = {0, {0, 0, 0}, {1, 1, 1}, {0, 0}};
const Flags TOGGLED = {0, {1, 1, 1}, {0, 0, 0}, {0, 0}};

TEST_F(Events, EventsSetTheWindowFlags) {
    // The table shows the pump's rules. A key press flips its toggle, so two presses cancel out. A
    // press marked as a repeat and any key release are ignored. Escape closes only on the press.
    // Buttons 4 and 5 change nothing. The last motion in a batch sets the pointer.
    const EventCase cases[] = {
        {"no events", NONE, {}, NONE},
        {"window close", NONE, {quit()}, {1, {0, 0, 0}, {0, 0, 0}, {0, 0}}},
        {"escape", NONE, {down(SDL_SCANCODE_ESCAPE)}, {1, {0, 0, 0}, {0, 0, 0}, {0, 0}}},
        {"escape released", NONE, {up(SDL_SCANCODE_ESCAPE)}, NONE},
        {"F", NONE, {down(SDL_SCANCODE_F)}, {0, {1, 0, 0}, {0, 0, 0}, {0, 0}}},
        {"N", NONE, {down(SDL_SCANCODE_N)}, {0, {0, 1, 0}, {0, 0, 0}, {0, 0}}},
        {"M", NONE, {down(SDL_SCANCODE_M)}, {0, {0, 0, 1}, {0, 0, 0}, {0, 0}}},
        {"F twice", NONE, {down(SDL_SCANCODE_F), down(SDL_SCANCODE_F)}, NONE},
        {"F held with repeat",
         NONE,
         {down(SDL_SCANCODE_F), down(SDL_SCANCODE_F, 1), down(SDL_SCANCODE_F, 1)},
         {0, {1, 0, 0}, {0, 0, 0}, {0, 0}}},
        {"N and M release toggled",
         TOGGLED,
         {down(SDL_SCANCODE_N), down(SDL_SCANCODE_M)},
         {0, {1, 0, 0}, {0, 0, 0}, {0, 0}}},
        {"F toggles back", TOGGLED, {down(SDL_SCANCODE_F)}, {0, {0, 1, 1}, {0, 0, 0}, {0, 0}}},
        {"key release does nothing",
         TOGGLED,
         {up(SDL_SCANCODE_F), up(SDL_SCANCODE_N), up(SDL_SCANCODE_M)},
         TOGGLED},
        {"other keys",
         NONE,
         {down(SDL_SCANCODE_A), down(SDL_SCANCODE_RETURN), down(SDL_SCANCODE_Q),
          down(SDL_SCANCODE_LEFT)},
         NONE},
        {"left button", NONE, {press(SDL_BUTTON_LEFT)}, {0, {0, 0, 0}, {1, 0, 0}, {0, 0}}},
        {"right button", NONE, {press(SDL_BUTTON_RIGHT)}, {0, {0, 0, 0}, {0, 1, 0}, {0, 0}}},
        {"middle button", NONE, {press(SDL_BUTTON_MIDDLE)}, {0, {0, 0, 0}, {0, 0, 1}, {0, 0}}},
        {"left released", HELD, {release(SDL_BUTTON_LEFT)}, {0, {0, 0, 0}, {0, 1, 1}, {0, 0}}},
        {"right released", HELD, {release(SDL_BUTTON_RIGHT)}, {0, {0, 0, 0}, {1, 0, 1}, {0, 0}}},
        {"middle released", HELD, {release(SDL_BUTTON_MIDDLE)}, {0, {0, 0, 0}, {1, 1, 0}, {0, 0}}},
        {"click within one batch", NONE, {press(SDL_BUTTON_LEFT), release(SDL_BUTTON_LEFT)}, NONE},
        {"release then press", HELD, {release(SDL_BUTTON_RIGHT), press(SDL_BUTTON_RIGHT)}, HELD},
        {"buttons 4 and 5 pressed", NONE, {press(SDL_BUTTON_X1), press(SDL_BUTTON_X2)}, NONE},
        {"buttons 4 and 5 released", HELD, {release(SDL_BUTTON_X1), release(SDL_BUTTON_X2)}, HELD},
        {"motion", NONE, {motion(300, 200)}, {0, {0, 0, 0}, {0, 0, 0}, {300, 200}}},
        {"last motion counts",
         NONE,
         {motion(300, 200), motion(1279, 719), motion(5, 700)},
         {0, {0, 0, 0}, {0, 0, 0}, {5, 700}}},
        {"everything at once",
         NONE,
         {motion(10, 20), press(SDL_BUTTON_MIDDLE), down(SDL_SCANCODE_N), quit()},
         {1, {0, 1, 0}, {0, 0, 1}, {10, 20}}},
    };
    // The cases can run in any order because setflags resets the window record at the start of
    // each one.
    for (const EventCase &c : cases) {
        SCOPED_TRACE(c.name);
        setflags(c.before);
        pushall(c.events);
        handleevents();
        EXPECT_EQ(flags(), c.after);
        // The queue is drained in one call.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    }
}

// A command from a script or a client does what the same input through the pump does.
TEST_F(Events, CommandsActAsTheirInput) {
    // The expected flags are not written by hand. They come from running the case's events through
    // the pump, so the commands are held to whatever the pump does.
    struct Case {
        const char *name;
        Flags before;
        std::vector<Command> commands;
        std::vector<SDL_Event> events; // the same input as the pump gets it
    } cases[] = {
        {"F key", NONE, {{Command::KEY, SDL_SCANCODE_F, 0, 0, {}}}, {down(SDL_SCANCODE_F)}},
        {"escape",
         NONE,
         {{Command::KEY, SDL_SCANCODE_ESCAPE, 0, 0, {}}},
         {down(SDL_SCANCODE_ESCAPE)}},
        {"press moves the pointer first",
         NONE,
         {{Command::PRESS, SDL_BUTTON_RIGHT, 640, 300, {}}},
         {motion(640, 300), press(SDL_BUTTON_RIGHT)}},
        {"move, then release",
         HELD,
         {{Command::MOVE, 0, 700, 200, {}}, {Command::RELEASE, SDL_BUTTON_LEFT, 0, 0, {}}},
         {motion(700, 200), release(SDL_BUTTON_LEFT)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setflags(c.before);
        pushall(c.events);
        handleevents();
        Flags expected = flags();
        // Goes back to the starting flags before the commands run, so both paths start from the
        // same record. An empty string from docommand means the command was carried out.
        setflags(c.before);
        for (const Command &command : c.commands) EXPECT_EQ(docommand(command, 0), "");
        EXPECT_EQ(flags(), expected);
    }
    // The kick, which draws from rand, moves the parts as the real key does.
    setflags(NONE);
    // Both the key and the command are seeded with 7 and start from zeroed parts, so they draw the
    // same rand values. Equal angles then show that the command runs the same kick.
    srand(7);
    handleevent(down(SDL_SCANCODE_SPACE));
    float kicked = body[3].a;
    memset(body, 0, sizeof body);
    srand(7);
    EXPECT_EQ(docommand({Command::KEY, SDL_SCANCODE_SPACE, 0, 0, {}}, 0), "");
    EXPECT_EQ(body[3].a, kicked);
    // A nonzero angle shows that the kick happened, so the comparison above is not just zero
    // against zero.
    EXPECT_NE(kicked, 0);
}

TEST_F(Events, CommandsSetTheBackgroundAndRefuseAVoiceThatCannotBeRead) {
    options = Options{};
    EXPECT_EQ(docommand({Command::BACKGROUND, 0x00FF00, 0, 0, {}}, 0), "");
    EXPECT_EQ(options.background, 0x00FF00u);
    std::string error = docommand({Command::VOICE, 0, 0, 0, "/nonexistent/voice.wav"}, 0);
    // rfind with position 0 checks that the message starts with the prefix; the reason after the
    // colon is not compared.
    EXPECT_EQ(error.rfind("cannot load the voice clip /nonexistent/voice.wav: ", 0), 0u) << error;
    options = Options{};
}

// A say or a voice handed to the worker: told in the order asked, each with the outcome the
// same command has when made at once; texts and clips past their caps refused.
TEST_F(Events, VoicesMadeOffTheFrameAreToldInOrder) {
    // Muted, so a voice that loads is not played aloud.
    options = Options{};
    options.mute = true;
    std::string folder = std::filesystem::temp_directory_path().string() + "/figure-voicework";
    std::filesystem::create_directories(folder);
    // Writes a 44-byte PCM WAV header for mono 16-bit samples at the given rate. The byte rate is
    // rate times 2 and the block size is 2. With 8000 Hz and 8000 samples the data is 16000 bytes,
    // one second long, and that is the audiolength checked below.
    auto write = [&](const char *name, Uint32 rate, Uint32 values) {
        std::string path = folder + "/" + name;
        Uint32 bytes = values * 2;
        std::vector<Uint8> wav(44 + bytes, 0);
        // Writes the n low bytes of v in little-endian order at the given offset.
        auto put = [&](int at, Uint32 v, int n) {
            for (int i = 0; i < n; i++) wav[at + i] = (Uint8)(v >> (8 * i));
        };
        memcpy(&wav[0], "RIFF", 4);
        put(4, 36 + bytes, 4);
        memcpy(&wav[8], "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2);
        put(22, 1, 2);
        put(24, rate, 4);
        put(28, rate * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        memcpy(&wav[36], "data", 4);
        put(40, bytes, 4);
        std::ofstream(path, std::ios::binary).write((const char *)wav.data(), wav.size());
        return path;
    };
    std::string shortclip = write("short.wav", 8000, 8000);
    // Holds 4,808,000 samples, which is 9,616,000 data bytes.
    std::string longclip = write("long.wav", 8000, 8000 * 601); // past ten minutes
    struct Case {
        Command command;
        const char *error; // what the reason starts with; empty: done
    } cases[] = {
        {{Command::VOICE, 0, 0, 0, "/nonexistent/voice.wav"}, "cannot load the voice clip"},
        {{Command::VOICE, 0, 0, 0, shortclip}, ""},
        {{Command::VOICE, 0, 0, 0, longclip}, "cannot use the voice clip"},
        {{Command::SAY, 0, 0, 0, std::string(1001, 'a')}, "say takes at most 1000 characters"},
        {{Command::BACKGROUND, 0x123456, 0, 0, {}}, ""},
    };
    // The callback records each reason in the order it arrives.
    std::vector<std::string> told;
    for (const Case &c : cases)
        docommand(c.command, 0, [&told](const std::string &error) { told.push_back(error); });
    // Polls the worker every 10 ms, for at most about five seconds, until all five outcomes are
    // in.
    for (int i = 0; i < 500 && told.size() < 5; i++) {
        voicetake(0);
        SDL_Delay(10);
    }
    // The refusals that need no work are told at once, ahead of the worker's.
    std::vector<const char *> order = {cases[3].error, cases[4].error, cases[0].error,
                                       cases[1].error, cases[2].error};
    ASSERT_EQ(told.size(), order.size());
    for (size_t i = 0; i < told.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(told[i].rfind(order[i], 0), 0u) << told[i];
        // An expected prefix that is empty means success, and then the reason must be empty too.
        EXPECT_EQ(told[i].empty(), !*order[i]) << told[i];
    }
    EXPECT_EQ(window.wavspec.freq, 8000); // the short clip is the voice
    EXPECT_EQ(window.audiolength, 16000);
    // The same commands made without a callback are handled at once, and each must start with the
    // same reason.
    for (const Case &c : cases) // made at once, the same outcome
        EXPECT_EQ(docommand(c.command, 0).rfind(c.error, 0), 0u);
    // Stops the worker, so the folder can be removed while no thread still reads from it.
    voicestop();
    std::filesystem::remove_all(folder);
    options = Options{};
}

// Calls the key handler directly, without the queue, to show that it alone sets the toggles.
TEST_F(Events, KeyHandlerAloneActsOnScancodes) {
    eventkeydown(down(SDL_SCANCODE_M));
    EXPECT_EQ(window.keys[2], 1);
    // The scancode decides, not the layout's key symbol.
    SDL_Event e = down(SDL_SCANCODE_F);
    e.key.keysym.sym = SDLK_a;
    eventkeydown(e);
    EXPECT_EQ(window.keys[0], 1);
    e = down(SDL_SCANCODE_A);
    e.key.keysym.sym = SDLK_f;
    eventkeydown(e);
    EXPECT_EQ(window.keys[0], 1);
    // The release of escape does not close the window; only the press does.
    eventkeyup(up(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(window.shouldclose, 0);
}

TEST_F(Events, SpaceKicksEveryPartByTheNextRandomNumbers) {
    // Each part gets a different starting angle, so a kick applied to the wrong part would show.
    // The angles are not reset between seeds, because each expected value is worked out from the
    // current angle.
    for (int i = 0; i < 8; i++) body[i].a = 0.4f * i - 1.3f;
    for (unsigned seed : {1u, 77u, 4242u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Reads the next eight rand values for this seed to work out the kick, then seeds again,
        // so the handler draws the same eight values in part order.
        srand(seed);
        int r[8];
        for (int &v : r) v = rand();
        float expected[8];
        for (int i = 0; i < 8; i++) expected[i] = body[i].a + (2 * sinrand(r[i]) - 1);
        srand(seed);
        pushall({down(SDL_SCANCODE_SPACE)});
        handleevents();
        for (int i = 0; i < 8; i++) EXPECT_EQ(body[i].a, expected[i]) << "part " << i;
        // The flags are untouched.
        EXPECT_EQ(flags(), NONE);
    }
}

// With the mouth's shapes, the microphone chosen in the settings window is analysed: closing
// whatever listened before does not tear down the new device's analysis.
TEST_F(Events, AChosenMicrophoneKeepsItsShapes) {
    // Opening a capture device needs the audio subsystem, which the suite does not start.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    options = Options{};
    options.shapes = true;
    std::string error;
    ASSERT_TRUE(usemic(nullptr, SDL_GetTicks(), error)) << error;
    ASSERT_NE(mic.device, 0u);
    // A nonzero spectrum rate after usemic shows that the analysis for the new device is still in
    // place.
    EXPECT_NE(live.spectrum.rate, 0) << "the new device's analysis was torn down";
    closemic();
    options = Options{};
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The dummy driver's capture device stands in for a microphone that is unplugged.
TEST_F(Events, RemovedCaptureDeviceShutsTheMouthOnce) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    options = Options{};
    options.mic = true;
    // The microphone is opened and then started. The test needs a nonzero device number to remove.
    openmic();
    startmic(SDL_GetTicks());
    const SDL_AudioDeviceID ours = mic.device;
    ASSERT_NE(ours, 0u);
    const Uint8 loud[] = {0x10, 0x27}; // 10000
    // peak is what micpeak must report after the event, and lines is how many lines must be
    // printed to standard error.
    struct Case {
        const char *name;
        SDL_Event event;
        bool open;
        int peak, lines;
    } cases[] = {
        {"an output device with our number", removed(ours, 0), true, 10000, 0},
        {"another capture device", removed(ours + 1, 1), true, 10000, 0},
        {"ours", removed(ours, 1), false, 0, 1},
        {"ours again", removed(ours, 1), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case pushes a sample of 10000 while the microphone is open, so it still reports
        // that peak if the event leaves it open. Once the microphone is closed, the push is
        // skipped and the peak must be 0.
        if (mic.device) micpush(mic, loud, 2);
        // Standard error is captured for each event, so the removal notice can be counted per
        // case.
        testing::internal::CaptureStderr();
        pushall({c.event});
        handleevents();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(mic.device != 0, c.open);
        EXPECT_EQ(micpeak(mic), c.peak);
        // Only the first removal of our capture device prints exactly one line, the removal
        // notice; the second removal of the same device prints nothing.
        EXPECT_EQ((int)std::count(err.begin(), err.end(), '\n'), c.lines) << err;
        EXPECT_EQ(err.rfind("figure: the default capture device was removed", 0) == 0, c.lines == 1)
            << err;
        EXPECT_EQ(window.shouldclose, 0); // the program keeps running
    }
    // Closing again after the removal leaves the microphone shut for the next test.
    closemic();
    options = Options{};
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace
