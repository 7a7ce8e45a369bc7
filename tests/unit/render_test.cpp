// A render's rules without encoding a file: its length in frames, and colours taken back from
// premultiplied alpha.
#include "parts.h"

#include <gtest/gtest.h>

namespace {

TEST(Render, LengthInFrames) {
    struct Case {
        double seconds;
        long long samples;
        int freq;
        int frames;
    } cases[] = {
        {-1, 22050, 22050, 30},            // a second of clip
        {-1, 22051, 22050, 31},            // a value more starts another frame
        {-1, 735, 22050, 1},               // exactly one frame
        {-1, 736, 22050, 2},               //
        {-1, 0, 22050, 1},                 // an empty clip still makes one frame
        {-1, 378624, 22050, 516},          // 17.17 s
        {-1, 1LL << 40, 8000, 2147483647}, // a clip too long to count in frames is cut
        {2, 22050, 22050, 60},             // --seconds wins over the clip
        {0.1, 22050, 22050, 3},            // 3.0000000000000004 frames is 3
        {0.11, 22050, 22050, 4},
        {86400, 0, 22050, 2592000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(renderframes(c.seconds, c.samples, c.freq), c.frames)
            << c.seconds << " s, " << c.samples << " values at " << c.freq;
}

TEST(Render, StraightColoursFromPremultiplied) {
    struct Case {
        Uint32 in, out;
    } cases[] = {
        {0x00000000, 0x00000000},                           // transparent stays black
        {0xFF102030, 0xFF102030},                           // opaque stays
        {0x80402010, 0x80804020},                           // half: doubled, rounded
        {0x40404040, 0x40FFFFFF},                           // white at a quarter
        {0x01010000, 0x01FF0000}, {0x10FF0000, 0x10FF0000}, // more than the alpha allows is clamped
    };
    for (const Case &c : cases) {
        Uint32 pixel = c.in;
        unpremultiply(&pixel, 1);
        EXPECT_EQ(pixel, c.out) << std::hex << c.in;
    }
}

} // namespace
