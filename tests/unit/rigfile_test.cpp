// The figure file: what it reads, each refusal's line, and that a written figure reads back the
// same.
#include "figure.h"
#include "parts.h"
#include "rigfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// GOOD lists the tail before its parent body, so parents are found by name across the whole list,
// not in reading order. It also holds a pivot, a spring, a follow, a reach and a face, so one
// parse touches every key.
const char GOOD[] = R"({
  "parts": [
    {"name": "tail", "image": "tail.png", "pivot": [8, 60], "parent": "body", "at": [40, -20],
     "angle": 120, "spring": {"stiffness": 0.15, "damping": 0.1, "limit": 40}},
    {"name": "body", "image": "body.png", "pivot": [64, 128], "at": [640, 720]},
    {"name": "head", "image": "head.png", "parent": "body", "at": [0, -100], "follow": 0.3},
    {"name": "ear", "image": "ear.png", "parent": "head", "at": [20, -100]}
  ],
  "reach": {"a": ["head", "ear"]},
  "face": {"part": "head", "eyes": [[40, 28], [88, 28]], "mouth": [64, 63]}
})";

TEST(FigureFile, ReadsEveryKey) {
    FigureSpec spec;
    std::string error;
    // On failure parsefigure returns false and fills error, which is printed here.
    ASSERT_TRUE(parsefigure(GOOD, "figure.json", spec, error)) << error;
    ASSERT_EQ(spec.parts.size(), 4u);
    const PartSpec &tail = spec.parts[0];
    EXPECT_EQ(tail.name, "tail");
    EXPECT_EQ(tail.parent, "body");
    EXPECT_TRUE(tail.haspivot);
    EXPECT_EQ(tail.pivot[0], 8);
    EXPECT_EQ(tail.at[1], -20);
    EXPECT_EQ(tail.angle, 120);
    EXPECT_TRUE(tail.spring);
    EXPECT_EQ(tail.stiffness, 0.15);
    EXPECT_EQ(tail.limit, 40);
    EXPECT_FALSE(spec.parts[2].haspivot); // the image's bottom centre
    EXPECT_EQ(spec.parts[2].follow, 0.3);
    // Body gives no "follow" in GOOD, yet reads 0.1: that is the value a part gets when the key is
    // absent.
    EXPECT_EQ(spec.parts[1].follow, 0.1);
    EXPECT_EQ(spec.reach[0][1], "ear");
    // Only reach "a" is given, yet a second reach slot can be read and its first name is empty, so
    // reaches the file does not name stay empty.
    EXPECT_TRUE(spec.reach[1][0].empty());
    // The face keeps the name of its part as a string, not an index.
    EXPECT_EQ(spec.face, "head");
    EXPECT_EQ(spec.mouth[1], 63);
}

// A file with `part` as its only part after the root, so each case shows one fault.
std::string withpart(const std::string &part, const std::string &rest = "") {
    // For example, withpart(HEAD, R"(, "faces": {})") yields {"parts": [body, HEAD], "faces": {}}.
    // Body has no parent, so it is the root, and each case adds a single fault.
    return R"({"parts": [{"name": "body", "image": "body.png", "at": [640, 720]}, )" + part +
           "]" + rest + "}";
}

// HEAD is a valid child of body, there so that reach and face cases have a second part to name.
const char HEAD[] = R"({"name": "head", "image": "head.png", "parent": "body", "at": [0, -100]})";

TEST(FigureFile, RefusesWithOneLineNamingWhereAndWhat) {
    const struct {
        std::string text;
        const char *said; // a part of the one line
    } cases[] = {
        {"{\"parts\": [\n  {\"name\": \"body\",, }]}",
         "figure.json:2:19: syntax error while parsing object key - unexpected ','"},
        {"", "figure.json:1:1: "},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "body", "at": [0, 0],
                      "pivto": [1, 2]})"),
         "part 'tail': unknown key \"pivto\""},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "bdy", "at": [0, 0]})"),
         "part 'tail': its parent 'bdy' is not a part"},
        {withpart(R"({"name": "tail", "image": "t.png", "at": [0, 0]})"),
         "part 'tail' has no parent, and neither has part 'body'"},
        {R"({"parts": [{"name": "a", "image": "a.png", "parent": "b", "at": [0, 0]},
                       {"name": "b", "image": "b.png", "parent": "a", "at": [0, 0]}]})",
         "every part has a parent"},
        {withpart(R"({"name": "a", "image": "a.png", "parent": "b", "at": [0, 0]},
                     {"name": "b", "image": "b.png", "parent": "a", "at": [0, 0]})"),
         "part 'a': its parents run in a circle through 'b'"},
        {withpart(R"({"name": "body", "image": "b.png", "parent": "body", "at": [0, 0]})"),
         "part 'body': the name is taken by part 1 too"},
        {withpart(R"({"name": "tail!", "image": "t.png", "parent": "body", "at": [0, 0]})"),
         "part 2: the name \"tail!\" is not one"},
        {withpart(R"({"name": "tail", "image": "../t.png", "parent": "body", "at": [0, 0]})"),
         "part 'tail': \"image\" is \"../t.png\""},
        {withpart(R"({"name": "tail", "parent": "body", "at": [0, 0]})"),
         "part 'tail': no \"image\""},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "body"})"),
         "part 'tail': no \"at\""},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "body", "at": [0.5, 0]})"),
         "part 'tail': \"at\" is [0.5,0]"},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "body", "at": [0, 0],
                      "follow": 2})"),
         "part 'tail': \"follow\" is 2: it takes a number from 0.001 to 1"},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "body", "at": [0, 0],
                      "spring": {"stiffness": -1}})"),
         "part 'tail': spring's \"stiffness\" is -1"},
        {withpart(R"({"name": "tail", "image": "t.png", "parent": "body", "at": [0, 0],
                      "spring": {"stiff": 1}})"),
         "part 'tail': unknown key \"stiff\" in \"spring\""},
        {withpart(HEAD, R"(, "reach": {"a": ["head", "body"]})"),
         "reach \"a\": 'body' is not a child of 'head'"},
        {withpart(HEAD, R"(, "reach": {"a": ["arm", "head"]})"), "reach \"a\": 'arm' is not a part"},
        {withpart(HEAD, R"(, "face": {"part": "nose", "eyes": [[0, 0], [1, 1]], "mouth": [0, 0]})"),
         "face's part \"nose\" is not a part"},
        {withpart(HEAD, R"(, "faces": {})"), "unknown key \"faces\""},
        {R"({"parts": []})", "\"parts\" takes a list of at least one part"},
        {std::string(30, '[') + std::string(30, ']'), "nested deeper than 8 levels"},
        {withpart(HEAD, R"(, "reach": {"a": ["body", "head"]})"), "'body' is the root"},
    };
    for (const auto &c : cases) {
        FigureSpec spec;
        std::string error;
        EXPECT_FALSE(parsefigure(c.text, "figure.json", spec, error)) << c.text;
        EXPECT_NE(error.find(c.said), std::string::npos) << "said: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(spec.parts.empty());
    }
}

// Sixty-five parts are one over the limit of 64 the message names: p0 is the root and each of the
// other 64 has p0 as its parent.
TEST(FigureFile, MoreThanSixtyFourPartsAreRefused) {
    std::string parts;
    // A comma goes before every part but the first, and every part after p0 gets "parent": "p0".
    for (int i = 0; i < 65; i++)
        parts += std::string(i ? ", " : "") + R"({"name": "p)" + std::to_string(i) +
                 R"(", "image": "p.png", )" + (i ? R"("parent": "p0", )" : "") + R"("at": [0, 0]})";
    FigureSpec spec;
    std::string error;
    EXPECT_FALSE(parsefigure("{\"parts\": [" + parts + "]}", "f.json", spec, error));
    EXPECT_NE(error.find("lists 65 parts: a figure has at most 64"), std::string::npos) << error;
}

// A parsed spec is written to text, that text is parsed again, and the second text must match the
// first.
TEST(FigureFile, WrittenTextReadsBackTheSame) {
    FigureSpec spec, again;
    std::string error;
    ASSERT_TRUE(parsefigure(GOOD, "figure.json", spec, error)) << error;
    std::string text = figuretext(spec);
    ASSERT_TRUE(parsefigure(text, "written.json", again, error)) << error << "\n" << text;
    // Comparing the two written texts, rather than the specs, shows that writing and reading
    // settle after one round.
    EXPECT_EQ(figuretext(again), text);
    EXPECT_EQ(again.parts[0].stiffness, 0.15);
    // An absent pivot stays absent after writing and reading back; it is not turned into an
    // explicit pivot.
    EXPECT_EQ(again.parts[2].haspivot, false);
}

// A part on a spring over a parent that sways: frame by frame, as calcbody steps it.
struct SpringRun {
    float most = 0;  // the largest swing from the rest angle seen
    float away = 0;  // how far from its rest angle it ends
    float speed = 0; // how fast it still swings at the end
    // Stays true only while every frame's angle and swing are finite; once false it stays false.
    bool finite = true;
};

// The part starts at its rest angle 0.5 with a equal to ta. Each frame runs springstep and then
// calcpart, and the run gathers the largest swing and the last frame's distance and speed.
SpringRun swingfor(const Spring &s, int frames) {
    Body parent{}, b{};
    b.ainterp = 0.1f;
    b.ta = b.a = 0.5f;
    SpringRun run;
    for (int f = 0; f < frames; f++) {
        // The parent turns back and forth for a second, then holds still.
        parent.ga = f < 30 ? 0.6f * std::sin(f * 0.4f) : parent.ga;
        springstep(b, parent, s, false);
        calcpart(b, parent, true);
        run.finite = run.finite && std::isfinite(b.a) && std::isfinite(b.swing);
        // most is a running maximum, while away and speed are overwritten each frame, so they end
        // as the last frame's values.
        run.most = std::fmax(run.most, std::fabs(b.a - b.ta));
        run.away = std::fabs(b.a - b.ta);
        run.speed = std::fabs(b.swing);
    }
    return run;
}

TEST(Spring, SwingsWithinItsLimitAndSettlesAtEveryCornerOfItsRanges) {
    // 40 degrees in radians, about 0.698.
    const float limit = 40 * 3.14159265f / 180;
    // Sixteen runs cover the corners and near-corners of both ranges, zero stiffness and zero
    // damping included.
    for (float stiffness : {0.0f, 0.001f, 0.5f, 1.0f}) {
        for (float damping : {0.0f, 0.001f, 0.5f, 1.0f}) {
            SCOPED_TRACE("stiffness " + std::to_string(stiffness) + " damping " +
                         std::to_string(damping));
            SpringRun run = swingfor({true, stiffness, damping, limit}, 3000);
            EXPECT_TRUE(run.finite);
            // The 1e-6 allows for float rounding at the limit.
            EXPECT_LE(run.most, limit + 1e-6f);
            EXPECT_LT(run.speed, 1e-4f); // it comes to rest, however little it is damped
            // Return to the rest angle is required only at stiffness 0.5 and 1.
            if (stiffness >= 0.5f) {
                EXPECT_LT(run.away, 1e-3f); // where it rests
            }
            // A run with zero stiffness or zero damping is not required to have swung.
            if (stiffness > 0 && damping > 0) {
                EXPECT_GT(run.most, 0.01f); // it did swing
            }
        }
    }
}

TEST(Spring, LagsBehindItsParentsTurnAndFrozenHoldsStill) {
    Body parent{}, b{};
    Spring s = {true, 0.1f, 0.1f, 1.0f};
    // A first step with the parent at 0 sets the base that the parent's next turn is measured
    // from.
    springstep(b, parent, s, false);
    parent.ga = 0.2f; // the parent turns clockwise: the part is left behind, anticlockwise
    springstep(b, parent, s, false);
    // A parent turning to 0.2 leaves the part's angle below zero.
    EXPECT_LT(b.a, 0);
    float held = b.a;
    parent.ga = 0.6f;
    // The last argument true freezes the part: its angle stays put, though the parent's angle is
    // still recorded in parentga.
    springstep(b, parent, s, true);
    EXPECT_EQ(b.a, held);
    EXPECT_EQ(b.parentga, 0.6f); // a release does not swing it by the turn made while frozen
}

} // namespace
