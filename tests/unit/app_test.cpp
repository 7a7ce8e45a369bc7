// The playback clock and its per-frame print, finding the assets and turning any voice clip into
// 16-bit mono.
#include "app.h"
#include "draw.h"
#include "figure.h"
#include "lipsync.h"
#include "mouth.h"
#include "options.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(PlayPosition, ElapsedTimeTimesRate) {
    struct Case {
        Uint32 start, now;
        int freq;
        int expected;
    } cases[] = {
        {0, 0, 22050, 0},
        {1000, 1032, 22050, 705}, // 705.6, truncated
        {0, 1000, 44100, 44100},
        {5000, 5511, 22050, 11267},               // 11267.55
        {0xFFFFFF00u, 0x000000FFu, 22050, 11267}, // the tick counter wrapped: 511 ms
        {0, 17000, 22050, 374850},
        {0, 0xFFFFFFFFu, 1, 4294967},
        {0, 0xFFFFFFFFu, 22050, INT_MAX}, // clamped, not overflowed
        {0, 0xFFFFFFFFu, 192000, INT_MAX},
        {0, 0xFFFFFFFFu, INT_MAX, INT_MAX},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(playposition(c.start, c.now, c.freq), c.expected)
            << c.start << " to " << c.now << " at " << c.freq;
    }
}

TEST(PlayPosition, ExactProductsMayComeOutOneLess) {
    // t * freq a multiple of 1000: dividing first can leave the result just under the quotient.
    struct Case {
        Uint32 t;
        int freq;
    } cases[] = {{20, 22050}, {80, 22050}, {100, 22050}, {1, 8000}, {7, 48000}, {3, 44100}};
    for (const Case &c : cases) {
        long long exact = (long long)c.t * c.freq / 1000;
        int got = playposition(0, c.t, c.freq);
        EXPECT_GE(got, exact - 1) << c.t << " ms at " << c.freq;
        EXPECT_LE(got, exact) << c.t << " ms at " << c.freq;
    }
}

TEST(ClipByte, InsideAndOutsideTheClip) {
    const Uint8 clip[4] = {7, 200, 0, 255};
    EXPECT_EQ(clipbyte(clip, 4, 0), 7);
    EXPECT_EQ(clipbyte(clip, 4, 1), 200);
    EXPECT_EQ(clipbyte(clip, 4, 3), 255);
    EXPECT_EQ(clipbyte(clip, 4, 4), 0);
    EXPECT_EQ(clipbyte(clip, 4, INT_MAX), 0);
    EXPECT_EQ(clipbyte(clip, 4, -1), 0);
    EXPECT_EQ(clipbyte(nullptr, 0, 500), 0);
}

class ClockStep : public testing::Test {
  protected:
    std::vector<Uint8> clip;

    void SetUp() override { memset(&window, 0, sizeof window); }
    void TearDown() override { memset(&window, 0, sizeof window); }

    // A clip whose byte i is i % 251 (never 0 from byte 1 on, so a wrong offset shows).
    void useclip(int bytes, int freq) {
        clip.resize(bytes);
        for (int i = 0; i < bytes; i++) clip[i] = (Uint8)(i % 251);
        window.audio = clip.data();
        window.audiolength = bytes;
        window.wavspec.freq = freq;
    }

    std::string step(Uint32 start, Uint32 now) {
        testing::internal::CaptureStdout();
        clockstep(start, now);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ClockStep, AdvancesFromTheClockAndPrintsTheByteThere) {
    useclip(4000, 22050);
    window.audiocurrentpoint = 500;
    EXPECT_EQ(step(100, 132), std::to_string(705 % 251) + "\n");
    EXPECT_EQ(window.audiocurrentpoint, 705);
    EXPECT_EQ(step(100, 181), std::to_string(1786 % 251) + "\n");
    EXPECT_EQ(window.audiocurrentpoint, 1786);
}

TEST_F(ClockStep, StopsAtTheEndOfTheClip) {
    useclip(4000, 22050);
    window.audiocurrentpoint = 2000; // 2000 values fill the 4000 bytes
    // The print reads the byte at the position taken as a byte offset.
    EXPECT_EQ(step(0, 5000), std::to_string(2000 % 251) + "\n");
    EXPECT_EQ(window.audiocurrentpoint, 2000);
    window.audiocurrentpoint = 1999;
    step(0, 101);
    EXPECT_EQ(window.audiocurrentpoint, 2227);
    EXPECT_EQ(step(0, 200), std::to_string(2227 % 251) + "\n");
    EXPECT_EQ(window.audiocurrentpoint, 2227);
}

TEST_F(ClockStep, OddLengthStopsAtHalfRoundedUp) {
    useclip(4001, 22050);
    window.audiocurrentpoint = 2000; // 4000 < 4001: one more step
    EXPECT_EQ(step(0, 97), std::to_string(2138 % 251) + "\n");
    EXPECT_EQ(window.audiocurrentpoint, 2138);
    step(0, 3000);
    EXPECT_EQ(window.audiocurrentpoint, 2138);
}

TEST_F(ClockStep, PrintsZeroOutsideTheClip) {
    useclip(500, 22050);
    window.audiocurrentpoint = 500; // a clip of 500 bytes never advances
    EXPECT_EQ(step(0, 1000), "0\n");
    EXPECT_EQ(window.audiocurrentpoint, 500);
    useclip(3000, 22050);
    window.audiocurrentpoint = 500;
    EXPECT_EQ(step(0, 0xFFFFFFFFu), "0\n"); // one long frame far past the end
    EXPECT_EQ(window.audiocurrentpoint, INT_MAX);
}

TEST_F(ClockStep, ByteIsPrintedUnsigned) {
    useclip(2000, 1000);
    clip[250] = 0xFF;
    clip[500] = 0x80;
    window.audiocurrentpoint = 0;
    EXPECT_EQ(step(0, 250), "255\n");
    EXPECT_EQ(step(0, 500), "128\n");
}

// Folders of the test's own, made in a scratch folder that is the working folder meanwhile.
class FindResources : public testing::Test {
  protected:
    std::string dir, previous;

    void SetUp() override {
        char templ[] = "/tmp/findresourcesXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override {
        ASSERT_EQ(chdir(previous.c_str()), 0);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    void makedir(const std::string &path) {
        std::string command = "mkdir -p '" + path + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
};

TEST_F(FindResources, ChosenThenWorkingFolderThenBesideTheProgramThenInstalledCopy) {
    makedir(dir + "/prefix/bin");
    std::string bin = dir + "/prefix/bin/";
    std::string installed = bin + "../share/figure/resources/";
    // Nothing anywhere: the working folder's resources/, so the failure names it.
    EXPECT_EQ(findresources(nullptr, bin.c_str()), "resources/");
    EXPECT_EQ(findresources(nullptr, nullptr), "resources/");
    makedir(dir + "/prefix/share/figure/resources");
    EXPECT_EQ(findresources(nullptr, bin.c_str()), installed);
    EXPECT_EQ(findresources(nullptr, nullptr), "resources/");
    makedir(bin + "resources"); // beside the program, as in the Windows zip
    EXPECT_EQ(findresources(nullptr, bin.c_str()), bin + "resources/");
    makedir(dir + "/resources");
    EXPECT_EQ(findresources(nullptr, bin.c_str()), "resources/");
    EXPECT_EQ(findresources("mine", bin.c_str()), "mine/");
    EXPECT_EQ(findresources("/some/where/", bin.c_str()), "/some/where/");
}

// The same sound as a WAV clip in several formats, loaded through loadaudio with the dummy
// audio driver. The values keep clear of the points where the mouth's height changes (every
// 400), so the rounding of SDL's float mixing cannot move the mouth.
class ConvertedClip : public testing::Test {
  protected:
    std::string path;

    void SetUp() override {
        memset(&window, 0, sizeof window);
        options = Options{};
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        char templ[] = "/tmp/convertedclipXXXXXX.wav";
        int fd = mkstemps(templ, 4);
        ASSERT_GE(fd, 0);
        close(fd);
        path = templ;
        options.voice = path.c_str();
    }

    void TearDown() override {
        remove(path.c_str());
        if (window.audiodevice) SDL_CloseAudioDevice(window.audiodevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        memset(&window, 0, sizeof window);
        options = Options{};
    }

    // A PCM clip: each value of `values` (16-bit scale) in every channel, `bits` 8 or 16.
    void writewav(const std::vector<Sint16> &values, int channels, int bits, int rate) {
        std::vector<Uint8> data;
        for (Sint16 v : values) {
            for (int c = 0; c < channels; c++) {
                if (bits == 8) {
                    data.push_back((Uint8)(v / 256 + 128));
                } else {
                    data.push_back((Uint8)(v & 0xFF));
                    data.push_back((Uint8)((v >> 8) & 0xFF));
                }
            }
        }
        int block = channels * bits / 8;
        std::vector<Uint8> head;
        auto u32 = [&](Uint32 x) {
            for (int i = 0; i < 4; i++) head.push_back((Uint8)(x >> 8 * i));
        };
        auto u16 = [&](Uint16 x) {
            head.push_back((Uint8)x);
            head.push_back((Uint8)(x >> 8));
        };
        auto tag = [&](const char *t) { head.insert(head.end(), t, t + 4); };
        tag("RIFF");
        u32(36 + (Uint32)data.size());
        tag("WAVE");
        tag("fmt ");
        u32(16);
        u16(1);
        u16((Uint16)channels);
        u32((Uint32)rate);
        u32((Uint32)(rate * block));
        u16((Uint16)block);
        u16((Uint16)bits);
        tag("data");
        u32((Uint32)data.size());
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(head.data(), 1, head.size(), f);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }

    // Loads the clip as the program does, then queues it with the device held still, so that
    // what was queued can be read back before the device plays any of it.
    Uint32 loadandqueue() {
        loadaudio();
        EXPECT_NE(window.audiodevice, 0u);
        SDL_LockAudioDevice(window.audiodevice);
        testing::internal::CaptureStdout();
        startaudio();
        testing::internal::GetCapturedStdout();
        Uint32 queued = SDL_GetQueuedAudioSize(window.audiodevice);
        SDL_UnlockAudioDevice(window.audiodevice);
        return queued;
    }

    void quietcleanup() {
        testing::internal::CaptureStdout();
        cleanup();
        testing::internal::GetCapturedStdout();
    }

    // The mouth's height at every playback position, as drawn on a head at rest.
    std::vector<int> mouths() {
        Body head = {};
        head.gpos[0] = 576;
        head.gpos[1] = 356;
        Texture image = {nullptr, 128, 128};
        std::vector<int> heights;
        for (int position = 0; position < window.audiolength / 2; position++) {
            SDL_Rect rects[5];
            float m = mouthfactor(mouthpeak(window.audio, window.audiolength, position), 1, 0);
            facerects(head, image, 1, 0, 0, m, rects);
            heights.push_back(rects[4].h);
        }
        return heights;
    }
};

// A varied sound: runs of loud and quiet values of both signs.
std::vector<Sint16> sound(const std::vector<Sint16> &levels) {
    std::vector<Sint16> values;
    for (int k = 0; k < 3000; k++) values.push_back(levels[k / 37 % levels.size()]);
    return values;
}

TEST_F(ConvertedClip, OpensTheDeviceAs16BitMonoAtTheClipsRate) {
    const std::vector<Sint16> wide = {1100, -5300, 9700, -20100, 300, -9700, 5300};
    const std::vector<Sint16> coarse = {768, -4352, 10240, -23040, 15360, -768}; // multiples of 256
    struct Case {
        const char *name;
        std::vector<Sint16> values;
        int channels, bits, rate;
        Uint32 queued; // bytes of the converted clip
    } cases[] = {
        {"8-bit stereo", sound(coarse), 2, 8, 22050, 3000 * 2},           // the same byte length
        {"16-bit stereo, 44.1 kHz", sound(wide), 2, 16, 44100, 3000 * 2}, // half
        {"16-bit mono, untouched", sound(wide), 1, 16, 8000, 3000 * 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writewav(c.values, 1, 16, c.rate);
        loadaudio();
        std::vector<int> expected = mouths();
        std::vector<Uint8> mono(window.audio, window.audio + window.audiolength);
        quietcleanup();
        TearDown();
        SetUp();

        writewav(c.values, c.channels, c.bits, c.rate);
        EXPECT_EQ(loadandqueue(), c.queued);
        EXPECT_EQ(window.audiolength, (int)c.queued);
        EXPECT_EQ(window.wavspec.format, AUDIO_S16SYS);
        EXPECT_EQ(window.wavspec.channels, 1);
        EXPECT_EQ(window.wavspec.freq, c.rate);
        EXPECT_EQ(mouths(), expected);
        if (c.channels == 1) { // a clip in the right format is used as loaded
            EXPECT_EQ(std::vector<Uint8>(window.audio, window.audio + window.audiolength), mono);
        }
        quietcleanup();
        TearDown();
        SetUp();
    }
}

TEST_F(ConvertedClip, MutedOpensNoDeviceButKeepsTheClip) {
    options.mute = true;
    writewav(sound({1100, -5300}), 2, 16, 22050);
    loadaudio();
    EXPECT_EQ(window.audiodevice, 0u);
    EXPECT_EQ(window.audiolength, 3000 * 2);
    testing::internal::CaptureStdout();
    Uint32 start = startaudio();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window.audiocurrentpoint, 500);
    testing::internal::CaptureStdout();
    clockstep(start, start + 100); // the clock runs without a device
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window.audiocurrentpoint, 2205);
    quietcleanup();
}

// A voice switched while the program runs: the new clip from its start, at its own rate, on a
// device that plays that rate; a clip that cannot be read changes nothing.
TEST_F(ConvertedClip, SetvoiceSwitchesTheClipOrLeavesItAsItWas) {
    writewav(sound({1100, -5300}), 1, 16, 8000);
    loadandqueue();
    writewav(sound({9700}), 2, 16, 44100);
    std::string error;
    SDL_LockAudioDevice(window.audiodevice); // nothing played before the queue is read
    ASSERT_TRUE(setvoice(path.c_str(), 1000, error)) << error;
    EXPECT_EQ(window.wavspec.freq, 44100);
    EXPECT_EQ(window.audiolength, 3000 * 2);
    EXPECT_EQ(SDL_GetQueuedAudioSize(window.audiodevice), 3000u * 2);
    SDL_UnlockAudioDevice(window.audiodevice);
    EXPECT_EQ(mouthpeak(window.audio, window.audiolength, 49), 9700);
    EXPECT_EQ(audiostart, 1000u);
    EXPECT_EQ(window.audiocurrentpoint, 0);
    testing::internal::CaptureStdout();
    clockstep(audiostart, 1050);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window.audiocurrentpoint, 2205);

    EXPECT_FALSE(setvoice("/nonexistent/voice.wav", 2000, error));
    EXPECT_EQ(error.rfind("cannot load the voice clip /nonexistent/voice.wav: ", 0), 0u) << error;
    EXPECT_EQ(window.wavspec.freq, 44100);
    EXPECT_EQ(window.audiolength, 3000 * 2);
    EXPECT_EQ(audiostart, 1000u);
    quietcleanup();
}

// A device that cannot be opened at the new clip's rate is an error, not a silent success: the
// old voice stays, at its rate. SDL's disk driver opens its file with the device; a file where
// its folder was makes every later open fail.
TEST_F(ConvertedClip, ASwitchWithoutADeviceIsAnError) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    char templ[] = "/tmp/diskaudioXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string folder = templ;
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", (folder + "/out.raw").c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    writewav(sound({1100, -5300}), 1, 16, 8000);
    loadandqueue();
    remove((folder + "/out.raw").c_str());
    rmdir(folder.c_str());
    fclose(fopen(folder.c_str(), "wb"));
    writewav(sound({9700}), 1, 16, 44100);
    std::string error;
    EXPECT_FALSE(setvoice(path.c_str(), 1000, error));
    EXPECT_EQ(error.rfind("cannot open an audio output device at 44100 Hz: ", 0), 0u) << error;
    EXPECT_EQ(window.wavspec.freq, 8000);
    EXPECT_EQ(mouthpeak(window.audio, window.audiolength, 49), 5300);
    quietcleanup();
    remove(folder.c_str());
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// With the shapes, each voice is analysed as it comes: the first clip at the start, a switched
// one at once, a step for every 10 ms of it.
TEST_F(ConvertedClip, ShapesFollowTheVoice) {
    options.mute = true;
    options.shapes = true;
    writewav(sound({0}), 1, 16, 8000);
    loadaudio();
    EXPECT_EQ(voiceshapes.size(), 38u); // 3000 values at 8 kHz, the last step begun
    EXPECT_EQ(voiceshapes.front(), SHAPEX);
    writewav(sound({0}), 2, 16, 44100);
    std::string error;
    ASSERT_TRUE(setvoice(path.c_str(), 1000, error)) << error;
    EXPECT_EQ(voiceshapes.size(), 7u); // 3000 values at 44.1 kHz
    options.shapes = false;
    voiceshapes.clear();
    quietcleanup();
}

} // namespace
