// Scripts: the lines refused with their place and reason, the times and glides read, and the
// cues handed frame by frame as the window's input.
#include "app.h"
#include "command.h"
#include "main.h"
#include "options.h"
#include "script.h"
#include "speech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> NAMES = {"blush", "surprised"};

TEST(Script, BadLinesAreNamedWithTheirPlace) {
    struct Case {
        const char *text;
        int line;
        const char *says;
    };
    std::vector<Case> cases = {
        {"1 jump", 1, "unknown action 'jump'"},
        {"# start\n2 key space\n1.5 key f\n", 3, "the time 1.5 goes back"},
        {"soon key f", 1, "a line starts with its time"},
        {"-1 key f", 1, "a line starts with its time"},
        {"1e9 key f", 1, "a line starts with its time"},
        {"nan key f", 1, "a line starts with its time"},
        {"1.5", 1, "has no action"},
        {"1 key q", 1, "key takes one key"},
        {"1 key", 1, "key takes one key"},
        {"1 key f n", 1, "key takes one key"},
        {"1 press left 1280 10", 1, "the pointer's place is X from 0 to 1279"},
        {"1 press left 10 720", 1, "the pointer's place"},
        {"1 press left 10", 1, "press takes a button"},
        {"1 press up 10 10", 1, "press takes a button"},
        {"1 release", 1, "release takes a button"},
        {"1 move 5 -3", 1, "the pointer's place"},
        {"1 move 5", 1, "move takes the pointer's place"},
        {"1 expression sad", 1, "no expression named 'sad': there are base, blush, surprised"},
        {"1 expression", 1, "expression takes one"},
        {"1 bounce 201", 1, "bounce takes a number of pixels from 0 to 200"},
        {"1 voice", 1, "voice takes a WAV file"},
        {"\n\n1 voice /nonexistent/hello.wav", 3, "cannot load the voice clip /nonexistent/hello.wav"},
        {"1 say", 1, "say takes the words to say"},
    };
    if (speechmissing()) cases.push_back({"1 say hello there", 1, "say needs espeak-ng"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Script s;
        std::string error;
        ASSERT_FALSE(parsescript("scene.txt", c.text, NAMES, s, error));
        std::string place = "scene.txt:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.rfind(place, 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// An editor's byte-order mark starts the first line, not a bad time; a NUL byte is no text.
TEST(Script, ByteOrderMarkIsSkippedAndNulBytesRefused) {
    Script s;
    std::string error;
    EXPECT_TRUE(parsescript("scene.txt", "\xEF\xBB\xBF" "1 key f\n", NAMES, s, error)) << error;
    ASSERT_EQ(s.cues.size(), 1u);
    EXPECT_FALSE(parsescript("scene.txt", std::string("1 key f\n2 key\0 n\n", 17), NAMES, s,
                             error));
    EXPECT_EQ(error, "scene.txt:2: a NUL byte: a script is text, one line a cue");
}

TEST(Script, LinesBecomeCuesAtTheirTimes) {
    Script s;
    std::string error;
    ASSERT_TRUE(parsescript("scene.txt",
                            "# a scene\n\n  0 key Space\n0.0334 key 1\n1.5 press left 100 100\n"
                            "2 move 200 300\n2 move 250 300\n2.5 release left\n3 expression base\n"
                            "3 bounce 40\n",
                            NAMES, s, error))
        << error;
    ASSERT_EQ(s.cues.size(), 8u);
    EXPECT_EQ(s.cues[0].at, 0u);
    EXPECT_EQ(s.cues[0].line, 3);
    EXPECT_EQ(s.cues[0].command.kind, Command::KEY);
    EXPECT_EQ(s.cues[0].command.value, SDL_SCANCODE_SPACE);
    EXPECT_EQ(s.cues[1].at, 34u); // rounded up: the first frame whose clock reaches it
    EXPECT_EQ(s.cues[1].command.value, SDL_SCANCODE_1);
    EXPECT_EQ(s.cues[2].command.kind, Command::PRESS);
    EXPECT_EQ(s.cues[2].command.value, SDL_BUTTON_LEFT);
    EXPECT_EQ(s.cues[2].command.x, 100);
    EXPECT_EQ(s.cues[4].command.x, 250);
    EXPECT_EQ(s.cues[6].command.kind, Command::EXPRESSION);
    EXPECT_EQ(s.cues[6].command.text, "base");
    EXPECT_EQ(s.cues[7].command.kind, Command::BOUNCE);
    EXPECT_EQ(s.cues[7].command.value, 40);
    EXPECT_EQ(s.last, 3000u);
    EXPECT_FALSE(s.voices);
    // From the press to the first move; the second move, at the same time, jumps.
    ASSERT_EQ(s.glides.size(), 1u);
    EXPECT_EQ(s.glides[0].from, 1500u);
    EXPECT_EQ(s.glides[0].to, 2000u);
    EXPECT_EQ(s.glides[0].x0, 100);
    EXPECT_EQ(s.glides[0].y1, 300);
}

// A clip is found beside the script, and its end is kept for a render's length.
TEST(Script, AClipBesideTheScriptLastsItsLength) {
    char templ[] = "/tmp/scriptXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string folder = templ;
    std::vector<Sint16> samples(12000); // 1.5 s at 8000 Hz
    SDL_RWops *file = SDL_RWFromFile((folder + "/hi.wav").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    Uint32 bytes = samples.size() * 2;
    const Uint32 header[] = {SDL_SwapLE32(0x46464952), SDL_SwapLE32(36 + bytes),
                             SDL_SwapLE32(0x45564157), SDL_SwapLE32(0x20746d66), 16,
                             SDL_SwapLE32(1 | 1 << 16), 8000, 16000, SDL_SwapLE32(2 | 16 << 16),
                             SDL_SwapLE32(0x61746164), bytes};
    SDL_RWwrite(file, header, sizeof header, 1);
    SDL_RWwrite(file, samples.data(), bytes, 1);
    SDL_RWclose(file);
    Script s;
    std::string error;
    EXPECT_TRUE(parsescript(folder + "/scene.txt", "2 voice hi.wav\n3 key f\n", NAMES, s, error))
        << error;
    EXPECT_EQ(s.cues[0].command.text, folder + "/hi.wav");
    EXPECT_EQ(s.voiceend, 3500u);
    EXPECT_EQ(s.last, 3000u);
    EXPECT_TRUE(s.voices);
    std::filesystem::remove_all(folder);
}

// Spoken text is a sound too: the last line that starts one, a clip or speech, ends the sound.
TEST(Script, SpeechLastsAsLongAsItIsSpoken) {
    if (speechmissing()) GTEST_SKIP() << speechmissing();
    Speech speech;
    std::string error;
    const char *text = "Good morning, everybody, and welcome to the show";
    ASSERT_TRUE(speak(text, options.sayvoice, speech, error)) << error;
    Uint32 lasts = (Uint32)std::ceil(speech.values.size() * 1000.0 / speech.rate);
    ASSERT_GT(lasts, 1000u);
    Script s;
    ASSERT_TRUE(parsescript("scene.txt", std::string("1 say hi\n2 say ") + text + "\n4 key f\n",
                            NAMES, s, error))
        << error;
    EXPECT_TRUE(s.voices);
    EXPECT_EQ(s.voiceend, 2000u + lasts);
}

std::vector<Command> handed;

std::string record(const Command &command, Uint32) {
    handed.push_back(command);
    return "";
}

// Frame k of a render has the clock k * 1000 / 30: each cue goes on the first frame that reaches
// its time, once, and the pointer goes straight from the press to the move.
TEST(Script, CuesAreHandedOnTheFirstFrameThatReachesThem) {
    Script s;
    std::string error;
    ASSERT_TRUE(parsescript("scene.txt", "0 key n\n0.05 key m\n0.1 press left 100 100\n"
                                         "0.2 move 200 400\n",
                            NAMES, s, error))
        << error;
    std::vector<std::vector<Command>> frames;
    for (int k = 0; k < 8; k++) {
        handed.clear();
        playscript(s, k * 1000 / 30, 0, record);
        frames.push_back(handed);
    }
    ASSERT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[0][0].value, SDL_SCANCODE_N);
    ASSERT_EQ(frames[1].size(), 0u); // 33 ms
    ASSERT_EQ(frames[2].size(), 1u); // 66 ms
    EXPECT_EQ(frames[2][0].value, SDL_SCANCODE_M);
    ASSERT_EQ(frames[3].size(), 1u); // 100 ms: the press, where the glide starts
    EXPECT_EQ(frames[3][0].kind, Command::PRESS);
    ASSERT_EQ(frames[4].size(), 1u); // 133 ms: a third of the way
    EXPECT_EQ(frames[4][0].kind, Command::MOVE);
    EXPECT_EQ(frames[4][0].x, 133);
    EXPECT_EQ(frames[4][0].y, 199);
    EXPECT_EQ(frames[5][0].x, 166);
    ASSERT_EQ(frames[6].size(), 1u); // 200 ms: the move line itself
    EXPECT_EQ(frames[6][0].x, 200);
    EXPECT_EQ(frames[6][0].y, 400);
    EXPECT_EQ(frames[7].size(), 0u);
}

// Through the program's own command path, a scripted key is the key.
TEST(Script, PlayedThroughDocommandActsAsTheKeys) {
    memset(&window, 0, sizeof window);
    Script s;
    std::string error;
    ASSERT_TRUE(parsescript("scene.txt", "0 key n\n0 move 10 20\n1 key n\n", NAMES, s, error));
    playscript(s, 0, 0, docommand);
    EXPECT_EQ(window.keys[1], 1);
    EXPECT_EQ(window.mp[0], 10);
    EXPECT_EQ(window.mp[1], 20);
    playscript(s, 1000, 1000, docommand);
    EXPECT_EQ(window.keys[1], 0);
}

} // namespace
