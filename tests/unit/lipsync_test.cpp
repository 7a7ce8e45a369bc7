// Lip-sync: espeak-ng's phonemes to shapes, the shapes of a timeline and their cues, the
// spectrum at every rate, the clip and the live analysis, and the drawn shapes.
#include "app.h"
#include "clip16.h"
#include "figure.h"
#include "lipsync.h"
#include "options.h"
#include "parts.h"
#include "speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The shapes follow the lips and jaw, not the letters: an open a is D (but English's a of "cat"
// is C), a lower-mid o E and a close-mid one F by language, y rounded but Polish and Russian's.
TEST(PhonemeShape, EspeakNames) {
    const struct {
        const char *name, *voice;
        char shape;
    } cases[] = {
        {"p", "en-us", 'A'},  {"b", "en", 'A'},    {"m", "de", 'A'},   {"s", "en-us", 'B'},
        {"t", "en-us", 'B'},  {"i:", "en-us", 'B'}, {"I", "en-us", 'B'}, {"E", "en-us", 'C'},
        {"a", "en-us", 'C'},  {"a", "en+m3", 'C'},  {"aa", "en-us", 'C'}, {"a", "es", 'D'},   {"a", "it", 'D'},
        {"a", "cs", 'D'},     {"a#", "pl", 'D'},   {"a:", "en", 'D'},  {"a", "", 'D'},
        {"@", "en-us", 'C'},  {"V", "en-us", 'C'}, {"aI", "en-us", 'D'}, {"aU", "en", 'D'},
        {"A:", "en-us", 'D'}, {"A~", "fr", 'D'},   {"0", "en", 'D'},   {"O:", "en-us", 'E'},
        {"O", "it", 'E'},     {"O~", "fr", 'E'},   {"3:", "en-us", 'E'}, {"o", "es", 'E'},
        {"o", "fi", 'E'},     {"o", "cs", 'E'},    {"o", "ru", 'E'},   {"o", "es+f4", 'E'},
        {"o", "it", 'F'},     {"o:", "de", 'F'},   {"o", "fr", 'F'},   {"oU", "en-us", 'F'},
        {"Y", "fr", 'E'},     {"W", "fr", 'E'},    {"Y:", "de", 'E'},  {"y", "fr", 'F'},
        {"y", "fi", 'F'},     {"y", "pl", 'B'},    {"y", "ru", 'B'},   {"u:", "en-us", 'F'},
        {"w", "en-us", 'F'},  {"f", "en-us", 'G'}, {"v", "de", 'G'},   {"l", "en-us", 'H'},
        {"l/2", "en", 'H'},   {"_:", "en-us", 'X'}, {"_", "de", 'X'},  {"", "en-us", 'X'},
        {"dZ", "en-us", 'B'}, {"r-", "en", 'B'},   {"x", "es", 'B'},   {"a", nullptr, 'D'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SHAPELETTERS[phonemeshape(c.name, c.voice)], c.shape)
            << "phoneme '" << c.name << "' of " << (c.voice ? c.voice : "no voice");
    // h and the glottal stop take the shape of what follows them.
    for (const char *name : {"h", "?", "_!"}) EXPECT_EQ(phonemeshape(name, "de"), SHAPENEXT) << name;
}

std::string letters(const std::vector<Uint8> &shapes) {
    std::string s;
    for (Uint8 shape : shapes) s += SHAPELETTERS[shape];
    return s;
}

// The synthesiser is started once: a text after another is spoken as the first was (started
// again, it hung), and a voice that draws on rand() leaves the figure's sequence where it was.
TEST(Speak, AgainAndAgainLeavingTheFiguresRandAlone) {
    if (speechmissing()) GTEST_SKIP() << speechmissing();
    for (const char *voice : {"en-us", "en-us+klatt", "en-us+whisper", "en-us"}) {
        srand(7);
        int next = rand();
        srand(7);
        Speech speech;
        std::string error;
        ASSERT_TRUE(speak("Good morning", voice, speech, error)) << voice << ": " << error;
        EXPECT_GT(speech.values.size(), (size_t)speech.rate / 2) << voice;
        EXPECT_EQ(rand(), next) << voice;
    }
}

// A text is plain text: a control character cannot start one of espeak-ng's commands (Ctrl-A,
// then a number and a letter) that would make every later text slower or silent.
TEST(Speak, ControlCharactersChangeNoLaterText) {
    if (speechmissing()) GTEST_SKIP() << speechmissing();
    auto loudest = [](const Speech &speech) {
        int peak = 0;
        for (Sint16 v : speech.values) peak = std::max(peak, std::abs((int)v));
        return peak;
    };
    Speech before, after;
    std::string error;
    ASSERT_TRUE(speak("one two three", "en-us", before, error)) << error;
    for (const char *hostile : {"\x01" "80S slow", "\x01" "0A quiet", "\x01" "90P\x01" "0R x"}) {
        Speech speech;
        ASSERT_TRUE(speak(hostile, "en-us", speech, error)) << error;
        EXPECT_GT(loudest(speech), loudest(before) / 2); // its words are heard as words
    }
    ASSERT_TRUE(speak("three two one", "en-us", after, error)) << error;
    EXPECT_LT(after.values.size(), before.values.size() * 3 / 2); // not slowed down
    EXPECT_GT(loudest(after), loudest(before) / 2);                  // not silenced
}

TEST(PhonemeShapes, EachPhonemeFromItsStartToTheNext) {
    std::vector<Uint8> shapes;
    // Rest before the first phoneme; the last holds to the end; past the end nothing.
    phonemeshapes({25, 40, 61}, {SHAPEA, SHAPED, SHAPEF}, 9, shapes);
    EXPECT_EQ(letters(shapes), "XXAADDFFF");
    phonemeshapes({0, 30, 200}, {SHAPEB, SHAPEX, SHAPEA}, 5, shapes);
    EXPECT_EQ(letters(shapes), "BBBXX");
    phonemeshapes({}, {}, 3, shapes);
    EXPECT_EQ(letters(shapes), "XXX");
    // h takes the next shape, however many come in a row; at the end, rest.
    phonemeshapes({0, 20, 30, 50, 70}, {SHAPEB, SHAPENEXT, SHAPENEXT, SHAPED, SHAPENEXT}, 9,
                  shapes);
    EXPECT_EQ(letters(shapes), "BBDDDDDXX");
}

// A shape shown for less than a frame is not seen: it becomes the start of the next; the lips
// shut for a stop stay however short, and so does the last shape.
TEST(HoldShapes, EachAFrameButAStop) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"XXXXBBBBCCCCXXXX", "XXXXBBBBCCCCXXXX"},
        {"XXXXBBBCCCCXXXX", "XXXXCCCCCCCXXXX"},
        {"XXXXAADDDDXXXX", "XXXXAADDDDXXXX"},
        {"XXXXDDDDBCX", "XXXXDDDDXXX"},
        {"XXBCDDDD", "CCCCDDDD"},
        {"DDDDFGBBBB", "DDDDBBBBBB"},
        {"XXXXB", "XXXXB"},
    };
    for (const auto &c : cases) {
        std::vector<Uint8> shapes;
        for (const char *p = c.in; *p; p++) shapes.push_back((Uint8)(strchr(SHAPELETTERS, *p) - SHAPELETTERS));
        holdshapes(shapes);
        EXPECT_EQ(letters(shapes), c.out) << c.in;
    }
}

std::string cues(const std::vector<Uint8> &shapes, double seconds, bool json) {
    char buffer[4096] = {};
    FILE *out = fmemopen(buffer, sizeof buffer - 1, "w");
    printcues(shapes, seconds, json, out);
    fclose(out);
    return buffer;
}

TEST(PrintCues, OneLineAChangeOrJson) {
    const struct {
        std::vector<Uint8> shapes;
        double seconds;
        const char *tsv, *json;
    } cases[] = {
        {{}, 0, "0.00\tX\n", "{\"cues\":[{\"start\":0.00,\"end\":0.00,\"value\":\"X\"}]}\n"},
        {{SHAPEX, SHAPEX, SHAPEA, SHAPEC, SHAPEC}, 0.047, "0.00\tX\n0.02\tA\n0.03\tC\n",
         "{\"cues\":[{\"start\":0.00,\"end\":0.02,\"value\":\"X\"},{\"start\":0.02,\"end\":0.03,"
         "\"value\":\"A\"},{\"start\":0.03,\"end\":0.05,\"value\":\"C\"}]}\n"},
        {{SHAPEH}, 0.01, "0.00\tH\n",
         "{\"cues\":[{\"start\":0.00,\"end\":0.01,\"value\":\"H\"}]}\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cues(c.shapes, c.seconds, false), c.tsv);
        EXPECT_EQ(cues(c.shapes, c.seconds, true), c.json);
    }
}

TEST(ShapeAt, TheStepThePositionFallsIn) {
    std::vector<Uint8> shapes = {SHAPEA, SHAPEB, SHAPEC};
    EXPECT_EQ(shapeat(shapes, 0, 22050), SHAPEA);
    EXPECT_EQ(shapeat(shapes, 220, 22050), SHAPEA);  // 9.98 ms
    EXPECT_EQ(shapeat(shapes, 221, 22050), SHAPEB);  // 10.02 ms
    EXPECT_EQ(shapeat(shapes, 661, 22050), SHAPEC);
    EXPECT_EQ(shapeat(shapes, 662, 22050), SHAPEX);  // past the end
    EXPECT_EQ(shapeat(shapes, -1, 22050), SHAPEX);
    EXPECT_EQ(shapeat(shapes, 80, 8000), SHAPEB);
}

std::vector<Sint16> tone(int rate, double hz, double seconds, double amplitude) {
    std::vector<Sint16> values((size_t)(rate * seconds));
    for (size_t i = 0; i < values.size(); i++)
        values[i] = (Sint16)(amplitude * 32767 * sin(2 * M_PI * hz * i / rate));
    return values;
}

// The same sound gives the same features at every rate: a 1 kHz tone is loudest in the band
// from 909 to 1116 Hz, at about the same level; bands above a low rate's Nyquist are silent.
TEST(LipSpectrum, SameBandsAtEveryRate) {
    std::vector<float> levels;
    for (int rate : {8000, 16000, 22050, 44100, 48000}) {
        Lipspectrum s;
        ASSERT_TRUE(lipsetup(s, rate));
        std::vector<Sint16> values = tone(rate, 1000, 0.1, 0.5);
        float f[LIPFEATURES];
        lipstep(s, values.data(), (int)values.size(), rate / 50, f);
        int loudest = 0;
        for (int b = 0; b < LIPBANDS; b++)
            if (f[b] > f[loudest]) loudest = b;
        EXPECT_EQ(loudest, 6) << rate << " Hz";
        levels.push_back(f[6]);
        if (rate == 8000) {
            EXPECT_LT(f[LIPBANDS - 1], -39) << "above 4 kHz at 8 kHz";
        }
        lipfree(s);
    }
    for (float level : levels) EXPECT_NEAR(level, levels[0], 0.5);
    Lipspectrum s;
    EXPECT_FALSE(lipsetup(s, 7999));
    EXPECT_FALSE(lipsetup(s, 192001));
}

// A quiet recording is measured against its own loudness: the same shapes as a loud one.
TEST(ClipShapes, SilenceRestsAndLoudnessDoesNotMatter) {
    std::vector<Uint8> shapes;
    std::vector<Sint16> silence(22050);
    clipshapes(silence.data(), (int)silence.size(), 22050, shapes);
    EXPECT_EQ(shapes.size(), 100u);
    EXPECT_EQ(letters(shapes), std::string(100, 'X'));
    clipshapes(silence.data(), 221, 22050, shapes);
    EXPECT_EQ(shapes.size(), 2u); // a step begun is a step
    // A vowel-like sound: harmonics of 150 Hz, at two loudnesses 20 dB apart, between silences.
    std::vector<Uint8> loud, quiet;
    for (double gain : {0.5, 0.05}) {
        std::vector<Sint16> v(22050, 0);
        for (int i = 7000; i < 15000; i++) {
            double x = 0;
            for (int k = 1; k < 20; k++) x += sin(2 * M_PI * 150 * k * i / 22050) / k;
            v[i] = (Sint16)(gain * 16000 * x);
        }
        clipshapes(v.data(), (int)v.size(), 22050, gain > 0.1 ? loud : quiet);
    }
    EXPECT_EQ(letters(loud), letters(quiet));
    EXPECT_EQ(loud.front(), SHAPEX);
    EXPECT_EQ(loud.back(), SHAPEX);
    EXPECT_NE(loud[50], SHAPEX) << letters(loud);
}

// A clip's spectral tilt (a microphone's, a room's) is measured over the steps near its loudness
// and taken out: the same voice through another tilt is measured against that much more.
TEST(ClipTilt, TheVoicesOwnLeanTakenOut) {
    float profile[LIPBANDS], flat[LIPBANDS], leaning[LIPBANDS];
    for (int b = 0; b < LIPBANDS; b++) profile[b] = -3 - 0.2f * b;
    std::vector<float> features, tilted;
    for (int i = 0; i < 50; i++) {
        float row[LIPFEATURES];
        row[LIPBANDS] = i < 10 ? -30 : -2 - (i % 3); // ten quiet steps, then voice near -2
        for (int b = 0; b < LIPBANDS; b++) row[b] = row[LIPBANDS] + profile[b] + (i % 5) * 0.1f - 0.2f;
        features.insert(features.end(), row, row + LIPFEATURES);
        for (int b = 0; b < LIPBANDS; b++) row[b] += i < 10 ? 9 : 0.1f * b - 1; // quiet: ignored
        tilted.insert(tilted.end(), row, row + LIPFEATURES);
    }
    cliptilt(features, cliploudness(features), profile, flat);
    cliptilt(tilted, cliploudness(tilted), profile, leaning);
    for (int b = 0; b < LIPBANDS; b++) {
        EXPECT_NEAR(flat[b], 0, 1e-4) << "band " << b;
        EXPECT_NEAR(leaning[b], 0.1f * b - 1, 1e-4) << "band " << b;
    }
    // Never more than 18 dB either way: an empty band (above a clip's Nyquist) stays far down.
    for (size_t i = 0; i < tilted.size(); i += LIPFEATURES) tilted[i + LIPBANDS - 1] = -40;
    cliptilt(tilted, cliploudness(tilted), profile, leaning);
    EXPECT_FLOAT_EQ(leaning[LIPBANDS - 1], -3);
    // No step near the loudness (nothing at all): no tilt.
    cliptilt({}, -20, profile, leaning);
    for (float t : leaning) EXPECT_EQ(t, 0);
}

// Live: nothing but silence rests; a voice moves the mouth; a step every 10 ms of values however
// they are delivered.
TEST(LiveShapes, StepsAsValuesArrive) {
    Liplive l;
    ASSERT_TRUE(livesetup(l, 22050));
    std::vector<Uint8> zeros(2 * 1000, 0);
    livepush(l, zeros.data(), (int)zeros.size());
    EXPECT_EQ(l.steps, 4); // 1000 values, 221 a step
    EXPECT_EQ(l.shape, SHAPEX);
    std::vector<int> voice;
    for (int i = 0; i < 22050; i++) {
        double x = 0;
        for (int k = 1; k < 20; k++) x += sin(2 * M_PI * 150 * k * i / 22050) / k;
        voice.push_back((int)(8000 * x));
    }
    std::vector<Uint8> bytes = clip16(voice);
    // A frame's worth at a time, as the frames take them: the mouth moves with the first frame
    // of voice and rests again within two frames of silence, so the drawing, one frame later,
    // shows the sound within two frames as the open mouth does.
    const int FRAME = 2 * 705;
    for (size_t at = 0; at < bytes.size(); at += FRAME) {
        livepush(l, bytes.data() + at, (int)std::min<size_t>(FRAME, bytes.size() - at));
        EXPECT_NE(l.shape, SHAPEX) << "after " << at / 2 + 705 << " values of voice";
    }
    EXPECT_EQ(l.steps, (1000 + 22050) / 221);
    std::vector<Uint8> silence(FRAME, 0);
    int frames = 0;
    while (l.shape != SHAPEX && frames < 20) livepush(l, silence.data(), FRAME), frames++;
    EXPECT_LE(frames, 2) << "frames of silence before the mouth rests";
    livefree(l);
    EXPECT_EQ(l.shape, SHAPEX);
    livepush(l, bytes.data(), 2000); // after livefree: ignored
    EXPECT_EQ(l.shape, SHAPEX);
}

// Live, a shape once shown stays a frame (SHAPEHOLD steps) unless the lips shut for a stop or
// the voice stops: a sound that changes every 20 ms to 60 ms moves the mouth, never in flickers.
// (From a rest of a frame or more, a word's first shape shows at once.)
TEST(LiveShapes, EachShapeHeldAFrame) {
    Liplive l;
    ASSERT_TRUE(livesetup(l, 22050));
    std::vector<int> voice;
    unsigned noise = 1;
    for (int part = 0; part < 60; part++) {
        int length = 441 * (2 + part * 7 % 5), kind = part * 5 % 4; // 20 to 60 ms each
        for (int i = 0; i < length; i++) {
            double x = 0;
            noise = noise * 1103515245 + 12345;
            if (kind == 0) x = ((int)((noise >> 16) % 2000) - 1000) / 1000.0; // a hiss
            if (kind == 1 || kind == 2) // vowels: a low and a high formant
                for (int k = 1; k < 20; k++)
                    x += sin(2 * M_PI * 150 * k * i / 22050) / (1 + abs(k - (kind == 1 ? 5 : 2)));
            voice.push_back((int)(6000 * x) * (kind != 3)); // and silence
        }
    }
    std::vector<Uint8> bytes = clip16(voice);
    std::string shown;
    for (size_t at = 0; at + 442 <= bytes.size(); at += 442) {
        livepush(l, bytes.data() + at, 442);
        shown += SHAPELETTERS[l.shape];
    }
    int changes = 0;
    for (size_t i = 0; i < shown.size();) {
        size_t j = shown.find_first_not_of(shown[i], i);
        if (j == std::string::npos) break;
        if (i > 0 && shown[i] != 'A' && shown[j] != 'A' && shown[j] != 'X') {
            EXPECT_GE(j - i, (size_t)SHAPEHOLD) << shown.substr(i, j - i) << " at step " << i;
        }
        changes++;
        i = j;
    }
    EXPECT_GT(changes, 20) << shown;
    livefree(l);
}

// The drawn shapes sit on the mouth point, where the open mouth's middle is, and each has an
// outline of its own: told apart at a glance.
TEST(ShapeRects, CentredAndEachItsOwn) {
    Body head{};
    head.gpos[0] = 576;
    head.gpos[1] = 356;
    head.ga = 0.3f;
    const Texture image = {nullptr, 128, 128};
    SDL_Rect face[5];
    facerects(head, image, 1, 0, 0, 1, face);
    int at[2];
    mouthpoint(head, image, at);
    EXPECT_EQ(at[0], face[4].x + face[4].w / 2);
    EXPECT_EQ(at[1], face[4].y + 7);
    std::vector<std::pair<int, int>> outlines;
    for (int s = 0; s < SHAPES; s++) {
        SDL_Rect r[2];
        bool white[2];
        int n = shaperects(s, at, r, white);
        ASSERT_GE(n, 1);
        SDL_Rect box = r[0];
        for (int i = 1; i < n; i++)
            if (!white[i]) SDL_UnionRect(&box, &r[i], &box);
        EXPECT_LE(std::abs(box.x + box.w / 2 - at[0]), 1) << SHAPELETTERS[s];
        EXPECT_LE(std::abs(box.y + box.h / 2 - at[1]), 3) << SHAPELETTERS[s];
        for (auto o : outlines) EXPECT_NE(o, std::make_pair(box.w, box.h)) << SHAPELETTERS[s];
        outlines.push_back({box.w, box.h});
        EXPECT_EQ(white[0], false) << "the mouth's own black comes first";
    }
    // The teeth: B and G only.
    for (int s = 0; s < SHAPES; s++) {
        SDL_Rect r[2];
        bool white[2] = {false, false};
        int n = shaperects(s, at, r, white);
        EXPECT_EQ(n == 2 && white[1], s == SHAPEB || s == SHAPEG) << SHAPELETTERS[s];
    }
}

} // namespace
