// Drawing a frame into a software renderer on a plain surface, read back pixel by pixel.
#include "app.h"
#include "draw.h"
#include "figure.h"
#include "figures.h"
#include "lipsync.h"
#include "options.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const Uint32 FORMAT = SDL_PIXELFORMAT_ARGB8888;

struct Colour {
    Uint8 r, g, b;
    bool operator==(const Colour &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &os, const Colour &c) {
    return os << "(" << (int)c.r << "," << (int)c.g << "," << (int)c.b << ")";
}

const Colour GREY = {125, 125, 125};
const Colour BLACK = {0, 0, 0};
const Colour BLUE = {0, 0, 255};
const Colour GREEN = {0, 200, 0};
const Colour RED = {255, 0, 0};

// A sprite of one colour with an 8 x 8 red marker whose top-left corner is at (mx, my).
SDL_Surface *sprite(int w, int h, Colour fill, int mx, int my) {
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, FORMAT);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, fill.r, fill.g, fill.b));
    SDL_Rect marker = {mx, my, 8, 8};
    SDL_FillRect(s, &marker, SDL_MapRGB(s->format, RED.r, RED.g, RED.b));
    return s;
}

// The window, 1280 wide; taller than the 720 the program draws into, so that a sprite turned
// about the bottom edge is still seen.
class Drawing : public testing::Test {
  protected:
    SDL_Surface *target = nullptr;
    Texture images[3] = {};

    void SetUp() override {
        memset(&window, 0, sizeof window);
        memset(body, 0, sizeof body);
        target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 900, 32, FORMAT);
        ASSERT_NE(target, nullptr);
        window.renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(window.renderer, nullptr) << SDL_GetError();
        setimage(0, sprite(128, 128, BLUE, 96, 20));
        setimage(1, sprite(128, 128, BLUE, 60, 60));
        setimage(2, sprite(128, 128, GREEN, 0, 0));
        for (int i = 0; i < 3; i++) window.texture[i] = &images[i];
        // Every part out of sight unless a test places it.
        for (Body &b : body) {
            b.gpos[0] = -2000;
            b.gpos[1] = -2000;
        }
        body[7].texture = 1;
    }

    void TearDown() override {
        for (Texture &t : images)
            if (t.t) SDL_DestroyTexture(t.t);
        if (window.renderer) SDL_DestroyRenderer(window.renderer);
        if (target) SDL_FreeSurface(target);
        memset(&window, 0, sizeof window);
    }

    void setimage(int i, SDL_Surface *s) {
        SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 255, 255, 255));
        if (images[i].t) SDL_DestroyTexture(images[i].t);
        images[i].t = SDL_CreateTextureFromSurface(window.renderer, s);
        images[i].w = s->w;
        images[i].h = s->h;
        SDL_FreeSurface(s);
        ASSERT_NE(images[i].t, nullptr) << SDL_GetError();
    }

    Colour at(int x, int y) const {
        Uint32 pixel = ((const Uint32 *)((const Uint8 *)target->pixels + y * target->pitch))[x];
        Colour c;
        SDL_GetRGB(pixel, target->format, &c.r, &c.g, &c.b);
        return c;
    }

    // Centre of the red marker pixels, in window pixels (pixel x covers x to x + 1).
    bool marker(double &cx, double &cy, int &count) const {
        double sx = 0, sy = 0;
        count = 0;
        for (int y = 0; y < target->h; y++)
            for (int x = 0; x < target->w; x++)
                if (at(x, y) == RED) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    count++;
                }
        if (count == 0) return false;
        cx = sx / count;
        cy = sy / count;
        return true;
    }
};

TEST_F(Drawing, BackgroundIsGrey) {
    draw();
    const int spots[][2] = {{0, 0}, {1279, 0}, {640, 360}, {0, 719}, {1279, 719}, {640, 899}};
    for (const auto &p : spots) EXPECT_EQ(at(p[0], p[1]), GREY) << p[0] << "," << p[1];
}

TEST_F(Drawing, UnturnedSpriteSitsAtItsGlobalPosition) {
    body[0].gpos[0] = 576;
    body[0].gpos[1] = 128;
    draw();
    // World (576, 128) is window (576, 592); the 128 x 128 sprite reaches down to row 719.
    EXPECT_EQ(at(576, 592), BLUE);
    EXPECT_EQ(at(703, 592), BLUE);
    EXPECT_EQ(at(576, 719), BLUE);
    EXPECT_EQ(at(703, 719), BLUE);
    EXPECT_EQ(at(575, 600), GREY);
    EXPECT_EQ(at(600, 591), GREY);
    EXPECT_EQ(at(704, 600), GREY);
    EXPECT_EQ(at(600, 720), GREY);
}

TEST_F(Drawing, LaterPartsAreDrawnOverEarlierOnes) {
    body[0].gpos[0] = body[5].gpos[0] = 300;
    body[0].gpos[1] = body[5].gpos[1] = 400;
    body[5].texture = 2;
    draw();
    EXPECT_EQ(at(360, 380), GREEN);
}

TEST_F(Drawing, WhitePixelsAreTransparent) {
    SDL_Surface *s = sprite(128, 128, BLUE, 96, 20);
    SDL_Rect hole = {10, 10, 20, 20};
    SDL_FillRect(s, &hole, SDL_MapRGB(s->format, 255, 255, 255));
    setimage(0, s);
    body[0].gpos[0] = 576;
    body[0].gpos[1] = 128;
    draw();
    EXPECT_EQ(at(576 + 15, 592 + 15), GREY);
    EXPECT_EQ(at(576 + 40, 592 + 40), BLUE);
}

struct TurnCase {
    int width;     // sprite width; the marker's centre is 28 px left of the right edge
    float ga;      // global angle
    double cx, cy; // where the marker's centre lands when turned ga * 57 degrees clockwise
};

// The sprite at world (576, 128) always turns about window pixel (640, 720), whatever its
// width. Marker centres: (100, 24) in the 128-wide sprite, (36, 24) in the 64-wide one,
// whose pivot lies on its right edge.
const TurnCase turncases[] = {
    {128, 0.0f, 676.0, 616.0},    {128, 3.0f, 620.71, 828.35}, // 171 degrees clockwise
    {128, -3.0f, 588.17, 817.09},                              // 171 degrees anticlockwise
    {128, 6.0f, 642.10, 609.97},                               // 342 degrees, not 343.8
    {64, 0.0f, 612.0, 616.0},     {64, 3.0f, 683.92, 818.34},
};

TEST_F(Drawing, SpritesTurnAboutTheirPivot) {
    for (const TurnCase &c : turncases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " angle " << c.ga);
        setimage(0, sprite(c.width, 128, BLUE, c.width - 32, 20));
        body[0].gpos[0] = 576;
        body[0].gpos[1] = 128;
        body[0].ga = c.ga;
        draw();
        double cx, cy;
        int count;
        ASSERT_TRUE(marker(cx, cy, count));
        EXPECT_NEAR(count, 64, 16);
        EXPECT_NEAR(cx, c.cx, 1.5);
        EXPECT_NEAR(cy, c.cy, 1.5);
    }
}

TEST_F(Drawing, FaceIsDrawnOnTheHead) {
    body[7].gpos[0] = 576;
    body[7].gpos[1] = 356;
    // A clip whose peak of 6000 at the position opens the mouth to (625, 427, 40, 15).
    std::vector<Uint8> clip(200, 0);
    clip[2 * 49] = 6000 & 0xFF;
    clip[2 * 49 + 1] = 6000 >> 8;
    window.audio = clip.data();
    window.audiolength = (int)clip.size();
    window.audiocurrentpoint = 49;
    draw();
    // Eye rows 397 and 398 are covered at every point of the blink cycle.
    EXPECT_EQ(at(617, 397), BLACK);
    EXPECT_EQ(at(677, 398), BLACK);
    EXPECT_EQ(at(600, 397), BLUE);
    EXPECT_EQ(at(640, 434), BLACK);
    EXPECT_EQ(at(625, 427), BLACK);
    EXPECT_EQ(at(664, 441), BLACK);
    EXPECT_EQ(at(624, 434), BLUE);
    EXPECT_EQ(at(665, 434), BLUE);
    EXPECT_EQ(at(640, 442), BLUE);
    window.audio = nullptr;
}

// Drawing only reads the state: drawing one frame again, even for a whole blink cycle, gives
// the same picture and leaves the figure, the chain and the window record as they were. Only
// the update step moves the blink on.
TEST_F(Drawing, DrawingChangesNoStateAndTheUpdateBlinks) {
    body[7].gpos[0] = 576;
    body[7].gpos[1] = 356;
    body[3].gpos[0] = 700;
    body[3].gpos[1] = 300;
    body[3].ga = 0.5f;
    points[0][0] = 7;
    std::vector<Uint8> clip(2000, 0x40);
    window.audio = clip.data();
    window.audiolength = (int)clip.size();
    window.audiocurrentpoint = 500;
    Body bodybefore[MAXPARTS];
    int pointsbefore[3][2];
    ProgramWindow windowbefore;
    memcpy(bodybefore, body, sizeof body);
    memcpy(pointsbefore, points, sizeof points);
    memcpy(&windowbefore, &window, sizeof window);
    auto eyeheight = [this] {
        int rows = 0;
        for (int y = 370; y < 420; y++) rows += at(617, y) == BLACK;
        return rows;
    };
    draw();
    const int open = eyeheight();
    std::vector<Uint8> first((Uint8 *)target->pixels,
                             (Uint8 *)target->pixels + target->h * target->pitch);
    for (int frame = 0; frame < 79; frame++) {
        draw();
        ASSERT_EQ(memcmp(first.data(), target->pixels, first.size()), 0) << "draw " << frame + 2;
    }
    EXPECT_EQ(memcmp(bodybefore, body, sizeof body), 0);
    EXPECT_EQ(memcmp(pointsbefore, points, sizeof points), 0);
    EXPECT_EQ(memcmp(&windowbefore, &window, sizeof window), 0);
    // Eye and eyebrow over one another in column 617: 15 + 5 rows when open, fewer during a
    // blink; over a cycle of updates the eye must close at least once.
    EXPECT_EQ(open, 20);
    int smallest = open;
    for (int frame = 0; frame < 79; frame++) {
        calcface();
        draw();
        smallest = std::min(smallest, eyeheight());
    }
    EXPECT_LT(smallest, 10);
    window.audio = nullptr;
}

// The bounce moves halfway to its height each frame: up to the whole height for a mouth open
// at least fully, a share of it for a smaller opening, and not at all for silence or a height of 0.
TEST(Bounce, RisesWithTheMouthAndSettles) {
    struct Case {
        float lift, mouth;
        int height;
        float next;
    } cases[] = {
        {0, 2.0f, 40, 20}, {20, 2.0f, 40, 30}, {30, 1.0f, 40, 35}, {0, 0.5f, 40, 10},
        {40, 0, 40, 20},   {1, 0, 40, 0.5f},   {0, 0, 40, 0},      {0, 3.0f, 0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(bounce(c.lift, c.mouth, c.height), c.next) << c.lift;
    float lift = 0;
    for (int frame = 0; frame < 60; frame++) lift = bounce(lift, 4.0f, 200);
    EXPECT_EQ(lift, 200); // it reaches the height and never goes past it
}

} // namespace

// A figure dropped while the program runs: all three parts are read before any is swapped in;
// the offsets along the parts follow the new sizes and the pose stays.
TEST_F(Drawing, NewFigureMovesTheOffsetsAndKeepsThePose) {
    char folder[] = "/tmp/figureXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder;
    auto save = [&](const char *name, int w, int h) {
        SDL_Surface *s = sprite(w, h, GREEN, 0, 0);
        ASSERT_EQ(SDL_SaveBMP(s, (dir + "/" + name + ".bmp").c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
    };
    bodysetup(); // from the three 128 x 128 images
    body[3].a = 1.5f;
    Body before[MAXPARTS];
    memcpy(before, body, sizeof body);
    save("body", 100, 150);
    save("head", 90, 200);
    std::string error;
    EXPECT_FALSE(setfigure(dir, error)); // no arm
    EXPECT_EQ(error, "cannot use the figure in " + dir + "/: it has no arm.png or arm.bmp");
    EXPECT_EQ(memcmp(before, body, sizeof body), 0);
    EXPECT_EQ(images[0].w, 128);

    save("arm", 60, 170);
    ASSERT_TRUE(setfigure(dir, error)) << error;
    EXPECT_EQ(images[0].w, 100);
    EXPECT_EQ(images[1].h, 200);
    EXPECT_EQ(images[2].h, 170);
    const int offsets[8][2] = {{640 - 50, 150}, {0, 122}, {0, 122}, {25, 122},
                               {-25, 122},      {0, 142}, {0, 142}, {0, 172}};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(body[i].pos[0], offsets[i][0]);
        EXPECT_EQ(body[i].pos[1], offsets[i][1]);
        EXPECT_EQ(body[i].a, before[i].a);
        EXPECT_EQ(body[i].gpos[0], before[i].gpos[0]);
    }
    EXPECT_EQ(std::string(options.resources), dir + "/");

    // With the mouth shapes the folder's mouth images come with it: a broken one refuses it.
    options.shapes = true;
    std::ofstream(dir + "/mouth-B.png", std::ios::binary) << "not a PNG";
    EXPECT_FALSE(setfigure(dir, error));
    EXPECT_EQ(error.rfind("cannot read the image " + dir + "/mouth-B.png: ", 0), 0u) << error;
    options.shapes = false;
    EXPECT_TRUE(setfigure(dir, error)) << error; // without them it is not looked at

    // A broken part: the figure read before stays.
    std::ofstream(dir + "/head.bmp", std::ios::binary) << "BM not really";
    EXPECT_FALSE(setfigure(dir, error));
    EXPECT_EQ(error.rfind("cannot read the image " + dir + "/head.bmp: ", 0), 0u) << error;
    EXPECT_EQ(images[1].h, 200);
    EXPECT_EQ(body[7].pos[1], 172);
    std::filesystem::remove_all(dir);
    options = Options{};
}

// A figure's own mouth image: drawn in place of the shape's rectangles, centred on the mouth
// point and turned with the head; a shape without one is drawn as usual.
TEST(OwnMouth, CentredOnTheMouthPointAndTurnedWithTheHead) {
    SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, FORMAT);
    window.renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(window.renderer, nullptr) << SDL_GetError();
    SDL_Surface *lips = SDL_CreateRGBSurfaceWithFormat(0, 60, 4, 32, FORMAT);
    SDL_FillRect(lips, nullptr, SDL_MapRGB(lips->format, GREEN.r, GREEN.g, GREEN.b));
    Texture own = {SDL_CreateTextureFromSurface(window.renderer, lips), 60, 4};
    SDL_FreeSurface(lips);
    Texture head = {nullptr, 128, 128};
    mouthimages[SHAPEA] = &own;
    options.shapes = true;
    window.wavspec.freq = 22050;
    window.audiocurrentpoint = 0;
    Body b{};
    b.gpos[0] = 576;
    b.gpos[1] = 356;
    const struct {
        float ga;
        int shape;
        int shortest, tallest; // the green's height in pixels
    } cases[] = {{0, SHAPEA, 4, 4}, {0.5236f, SHAPEA, 30, 36}, {-0.5236f, SHAPEA, 30, 36},
                 {0.5236f, SHAPEB, 0, 0}};
    for (const auto &c : cases) {
        b.ga = c.ga;
        voiceshapes.assign(10, (Uint8)c.shape);
        SDL_FillRect(target, nullptr, 0);
        drawmouth(b, head, 0);
        int at[2];
        mouthpoint(b, head, at);
        double sx = 0, sy = 0, sxy = 0;
        int n = 0, top = 720, bottom = -1, black = 0;
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 1280; x++) {
                Uint32 p = ((const Uint32 *)((const Uint8 *)target->pixels + y * target->pitch))[x];
                Colour col;
                SDL_GetRGB(p, target->format, &col.r, &col.g, &col.b);
                if (!(col == GREEN)) {
                    Uint8 a;
                    SDL_GetRGBA(p, target->format, &col.r, &col.g, &col.b, &a);
                    black += a == 255 && col == BLACK;
                    continue;
                }
                sx += x + 0.5 - at[0];
                sy += y + 0.5 - at[1];
                sxy += (x + 0.5 - at[0]) * (y + 0.5 - at[1]);
                n++;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (c.shape != SHAPEA) {
            EXPECT_EQ(n, 0);
            EXPECT_GT(black, 100) << "B is drawn";
            continue;
        }
        ASSERT_GT(n, 100);
        EXPECT_NEAR(sx / n, 0, 1.5) << c.ga;
        EXPECT_NEAR(sy / n, 0, 1.5) << c.ga;
        EXPECT_GE(bottom - top + 1, c.shortest) << c.ga;
        EXPECT_LE(bottom - top + 1, c.tallest) << c.ga;
        // Turned the way the head's sprite turns: clockwise on screen for a positive angle.
        EXPECT_EQ(sxy > 0, c.ga > 0) << c.ga;
        EXPECT_EQ(sxy < 0, c.ga < 0) << c.ga;
    }
    mouthimages[SHAPEA] = nullptr;
    options.shapes = false;
    voiceshapes.clear();
    SDL_DestroyTexture(own.t);
    SDL_DestroyRenderer(window.renderer);
    window.renderer = nullptr;
    SDL_FreeSurface(target);
}
