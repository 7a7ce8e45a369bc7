// The microphone's ring of newest values, read by the same meter as the clip, and the warning
// about a device that delivers only zeros.
#include "clip16.h"
#include "mic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void push(Mic &m, const std::vector<int> &values) {
    std::vector<Uint8> bytes = clip16(values);
    micpush(m, bytes.data(), (int)bytes.size());
}

TEST(MicRing, PeakOfTheNewestFiftyAcrossTheWrap) {
    // Each case fills a fresh ring with `before` quiet values, then a loud one, then `after`
    // quiet values: the loud value counts while it is among the newest 50.
    struct Case {
        int before, after, expected;
    } cases[] = {
        {0, 0, 20000},             // the first value ever
        {10, 49, 20000},           // the oldest of the newest 50
        {10, 50, 7},               // one value later it has left the window
        {MICRING - 1, 0, 20000},   // written into the last slot, the next write wraps
        {MICRING - 20, 30, 20000}, // the window straddles the wrap
        {MICRING - 20, 49, 20000},
        {MICRING - 20, 50, 7},
        {3 * MICRING + 5, 10, 20000}, // wrapped several times
    };
    for (const Case &c : cases) {
        static Mic m;
        m = Mic{};
        push(m, std::vector<int>(c.before, -7));
        push(m, {-20000});
        push(m, std::vector<int>(c.after, 7));
        EXPECT_EQ(micpeak(m), c.expected) << c.before << " before, " << c.after << " after";
    }
}

TEST(MicRing, EmptyRingIsSilentAndOldValuesDoNotLinger) {
    static Mic m;
    m = Mic{};
    EXPECT_EQ(micpeak(m), 0);
    // A whole ring of loud values, then exactly 50 zeros: nothing loud is left in the window,
    // though the loud values are still stored further back.
    push(m, std::vector<int>(MICRING, 32767));
    push(m, std::vector<int>(50, 0));
    EXPECT_EQ(micpeak(m), 0);
    push(m, {-32768});
    EXPECT_EQ(micpeak(m), 32768);
}

TEST(MicRing, ValuesSplitAcrossDeliveries) {
    static Mic m;
    m = Mic{};
    std::vector<Uint8> bytes = clip16({100, -9000, 300});
    micpush(m, bytes.data(), 3); // the odd byte left over is dropped, not half a value kept
    micpush(m, bytes.data() + 2, 4);
    EXPECT_EQ(micpeak(m), 9000);
    EXPECT_EQ(m.next, 3);
}

TEST(MicZeros, OneLineAfterFiveSecondsOfZerosOnly) {
    struct Case {
        const char *name;
        std::vector<int> heard;
        std::vector<Uint32> checks; // milliseconds after the start
        int lines;
    } cases[] = {
        {"not yet five seconds", {0, 0, 0}, {0, 4999}, 0},
        {"five seconds of zeros", {0, 0, 0}, {5000}, 1},
        {"written once", {0}, {5000, 6000, 60000}, 1},
        {"nothing delivered at all", {}, {5000}, 1},
        {"one value other than zero", {0, 0, 1, 0}, {5000, 9000}, 0},
        {"a negative value", {-1}, {5000}, 0},
    };
    for (const Case &c : cases) {
        static Mic m;
        m = Mic{};
        strcpy(m.name, "the capture device \"Test Mic\"");
        m.start = 0xFFFFF000u; // the tick counter wraps in between
        push(m, c.heard);
        FILE *err = tmpfile();
        ASSERT_NE(err, nullptr);
        for (Uint32 t : c.checks) checkzeros(m, m.start + t, err);
        rewind(err);
        std::string text;
        for (int ch; (ch = fgetc(err)) != EOF;) text += (char)ch;
        fclose(err);
        int lines = 0;
        for (char ch : text) lines += ch == '\n';
        EXPECT_EQ(lines, c.lines) << c.name << ": " << text;
        if (c.lines) {
            EXPECT_NE(text.find("\"Test Mic\""), std::string::npos) << text;
            EXPECT_NE(text.find("--list-devices"), std::string::npos) << text;
        }
    }
}

} // namespace
