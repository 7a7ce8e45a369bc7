// Setting the rig by eye: the parents offered, a pivot dragged, a place dragged, changes by name
// with the figure file's checks, and undo, on the running built-in figure.
#include "app.h"
#include "figure.h"
#include "images.h"
#include "parts.h"
#include "rigedit.h"
#include "rigfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// body (root) > head > ear, body > tail; head has no pivot of its own.
const char TREE[] = R"({"parts": [
  {"name": "tail", "image": "tail.png", "pivot": [8, 60], "parent": "body", "at": [40, -20]},
  {"name": "body", "image": "body.png", "pivot": [64, 128], "at": [640, 720]},
  {"name": "head", "image": "head.png", "parent": "body", "at": [0, -100]},
  {"name": "ear", "image": "ear.png", "pivot": [5, 30], "parent": "head", "at": [20, -100]}
]})";
const int SIZES[4][2] = {{16, 64}, {128, 128}, {100, 90}, {10, 30}};

FigureSpec tree() {
    FigureSpec spec;
    std::string error;
    EXPECT_TRUE(parsefigure(TREE, "tree.json", spec, error)) << error;
    return spec;
}

TEST(RigEdit, ParentsOfferedAreNeitherThePartNorItsDescendants) {
    FigureSpec spec = tree();
    const struct {
        int part;
        bool allowed[4]; // tail, body, head, ear
    } CASES[] = {
        {0, {false, true, true, true}},   // tail: a leaf, any other part
        {2, {true, true, false, false}},  // head: not its own ear
        {3, {true, true, true, false}},   // ear
        {1, {false, false, false, false}} // the root: everything hangs from it
    };
    for (const auto &c : CASES)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(parentallowed(spec, c.part, j), c.allowed[j])
                << spec.parts[c.part].name << " under " << spec.parts[j].name;
}

TEST(RigEdit, PivotDraggedKeepsEveryPartWhereItIsDrawnAtAngleZero) {
    const struct {
        int part, dx, dy;
    } CASES[] = {{1, 10, -7}, {1, -64, 0}, {2, 3, 12}, {3, -5, -30}, {0, 0, 0}};
    for (const auto &c : CASES) {
        FigureSpec spec = tree();
        if (!spec.parts[c.part].haspivot) { // the figure's bottom centre, as the drag starts
            spec.parts[c.part].pivot[0] = SIZES[c.part][0] / 2;
            spec.parts[c.part].pivot[1] = SIZES[c.part][1];
        }
        int before[4][2], after[4][2];
        for (int i = 0; i < 4; i++) restcorner(spec, SIZES, i, before[i]);
        int pivot[2] = {spec.parts[c.part].pivot[0], spec.parts[c.part].pivot[1]};
        movepivot(spec, c.part, 0, 0, c.dx, c.dy);
        EXPECT_EQ(spec.parts[c.part].pivot[0], pivot[0] + c.dx);
        EXPECT_EQ(spec.parts[c.part].pivot[1], pivot[1] + c.dy);
        for (int i = 0; i < 4; i++) {
            restcorner(spec, SIZES, i, after[i]);
            EXPECT_NEAR(after[i][0], before[i][0], 1) << spec.parts[i].name;
            EXPECT_NEAR(after[i][1], before[i][1], 1) << spec.parts[i].name;
        }
    }
}

TEST(RigEdit, PlaceDraggedMovesInTheParentsTurnedFrame) {
    const float QUARTER = 1.5707963f; // clockwise on the window
    const struct {
        int part;
        float parentangle;
        int dx, dy, at[2];
    } CASES[] = {
        {3, 0, 7, -3, {27, -103}},
        {3, QUARTER, 10, 0, {20, -110}},  // the parent's x points down the window
        {1, QUARTER, 10, 5, {650, 725}},  // the root's place is the window's
    };
    for (const auto &c : CASES) {
        FigureSpec spec = tree();
        moveplace(spec, c.part, c.parentangle, c.dx, c.dy);
        EXPECT_EQ(spec.parts[c.part].at[0], c.at[0]);
        EXPECT_EQ(spec.parts[c.part].at[1], c.at[1]);
    }
}

TEST(RigEdit, SavedTextIsTheFilesOwnWhereNothingChanged) {
    // As a person or the import writes it: whole numbers without an exponent or ".0", the
    // default follow left out. A save of an unchanged figure writes it again byte for byte.
    const char *texts[] = {
        "{\n  \"parts\": [\n"
        "    {\"name\": \"tail\", \"image\": \"tail.png\", \"pivot\": [20, 126], "
        "\"parent\": \"body\", \"at\": [40, -30], \"angle\": 10, \"spring\": {\"stiffness\": "
        "0.08, \"damping\": 0.06, \"limit\": 50}},\n"
        "    {\"name\": \"body\", \"image\": \"body.png\", \"at\": [640, 700], \"angle\": "
        "-12.5, \"follow\": 0.3}\n  ]\n}\n",
        "{\n  \"parts\": [\n"
        "    {\"name\": \"a\", \"image\": \"a.png\", \"at\": [1, 2], \"angle\": 0.001, "
        "\"follow\": 1, \"spring\": {\"stiffness\": 1, \"damping\": 0, \"limit\": 180}}\n  ]\n}\n",
    };
    for (const char *text : texts) {
        FigureSpec spec, again;
        std::string error;
        ASSERT_TRUE(parsefigure(text, "figure.json", spec, error)) << error;
        EXPECT_EQ(figuretext(spec), text);
        ASSERT_TRUE(parsefigure(figuretext(spec), "again", again, error)) << error;
        EXPECT_EQ(figuretext(again), text);
    }
}

// Part i's pivot at rest, in the root's frame, and its angle there in degrees: each place turned
// by its parent's angle, the root's own left out (it sways).
void rest(const FigureSpec &spec, int i, double xy[2], double &angle) {
    const PartSpec &p = spec.parts[i];
    if (p.parent.empty()) {
        xy[0] = p.at[0];
        xy[1] = p.at[1];
        angle = 0;
        return;
    }
    int j = 0;
    while (spec.parts[j].name != p.parent) j++;
    double up[2], a;
    rest(spec, j, up, a);
    double r = a * 3.14159265358979 / 180;
    xy[0] = up[0] + p.at[0] * cos(r) - p.at[1] * sin(r);
    xy[1] = up[1] + p.at[0] * sin(r) + p.at[1] * cos(r);
    angle = a + p.angle;
}

TEST(RigEdit, ANewParentKeepsThePartAndItsChildrenWhereTheyAreDrawnAtRest) {
    const struct {
        int part;
        const char *parent;
        double tailangle, headangle;
    } CASES[] = {
        {3, "body", 0, 0},   // ear: up a level
        {3, "tail", 10, 0},  // under a turned part
        {3, "tail", 10, -25},
        {2, "tail", -40, 30}, // the head and its ear with it
        {0, "ear", 170, 20},  // the sum past half a turn
    };
    for (const auto &c : CASES) {
        FigureSpec spec = tree();
        spec.parts[0].angle = c.tailangle;
        spec.parts[2].angle = c.headangle;
        spec.parts[3].angle = 5;
        double before[4][2], angles[4];
        for (int i = 0; i < 4; i++) rest(spec, i, before[i], angles[i]);
        reparent(spec, c.part, c.parent);
        EXPECT_EQ(spec.parts[c.part].parent, c.parent);
        std::string error;
        FigureSpec again;
        EXPECT_TRUE(parsefigure(figuretext(spec), "again", again, error)) << error;
        for (int i = 0; i < 4; i++) {
            double after[2], angle;
            rest(spec, i, after, angle);
            EXPECT_NEAR(after[0], before[i][0], 1) << c.parent << " " << spec.parts[i].name;
            EXPECT_NEAR(after[1], before[i][1], 1) << c.parent << " " << spec.parts[i].name;
            EXPECT_NEAR(remainder(angle - angles[i], 360), 0, 1e-6) << spec.parts[i].name;
        }
    }
}

// The built-in figure running on images of the built-in sizes, without a renderer.
struct BuiltIn : ::testing::Test {
    Texture images[3] = {{nullptr, 128, 128}, {nullptr, 128, 128}, {nullptr, 128, 128}};
    void SetUp() override {
        for (int i = 0; i < 3; i++) window.texture[i] = &images[i];
        figureimages = {"body.png", "head.png", "arm.png"};
        bodysetup();
        for (int f = 0; f < 30; f++) calcbody();
        rigedit = RigEdit{};
        editbegin();
    }
    void TearDown() override {
        for (Texture *&t : window.texture) t = nullptr;
        figureimages.clear();
        rigedit = RigEdit{};
    }
};

TEST_F(BuiltIn, AChangeShowsAtOnceKeepingThePoseAndUndoTakesItBack) {
    std::string first = figuretext(rigedit.spec), error;
    Body head = body[7];
    ASSERT_TRUE(editpart("head", R"({"angle": 30, "spring": {"stiffness": 0.2}})", error)) << error;
    EXPECT_NEAR(rig.rest[7], 30 * 3.14159265f / 180, 1e-5);
    EXPECT_TRUE(rig.spring[7].on);
    EXPECT_FLOAT_EQ(rig.spring[7].stiffness, 0.2f);
    EXPECT_FLOAT_EQ(rig.spring[7].limit, 45 * 3.14159265f / 180); // the file's default
    EXPECT_EQ(body[7].gpos[0], head.gpos[0]); // drawn where it was: it eases to its new rest
    EXPECT_EQ(body[7].gpos[1], head.gpos[1]);
    EXPECT_EQ(body[7].ga, head.ga);
    ASSERT_TRUE(editpart("upper-arm-a", R"({"pivot": [60, 120], "parent": "head"})", error))
        << error;
    int arm = rig.order[3]; // parents come first: the arm is placed after the head now
    EXPECT_EQ(body[arm].parent, rig.order[7]);
    EXPECT_EQ(rig.pivot[arm][0], 60);
    ASSERT_TRUE(editundo());
    EXPECT_EQ(body[3].parent, 2);
    EXPECT_EQ(rig.pivot[3][0], 64);
    ASSERT_TRUE(editundo());
    EXPECT_EQ(figuretext(rigedit.spec), first);
    EXPECT_FALSE(rig.spring[7].on);
    EXPECT_EQ(rig.rest[7], 0);
    EXPECT_FALSE(editundo()); // nothing more to take back
}

TEST_F(BuiltIn, RefusedChangesNameThePartAndTheKeyAndChangeNothing) {
    const struct {
        const char *part, *change, *says;
    } CASES[] = {
        {"head", R"({"spring": {"stiffness": 2}})", "part 'head': spring's \"stiffness\" is 2"},
        {"head", R"({"follow": 0})", "part 'head': \"follow\" is 0"},
        {"head", R"({"pivot": [1]})", "part 'head': \"pivot\" is [1]"},
        {"head", R"({"at": "here"})", "part 'head': \"at\" is \"here\""},
        {"head", R"({"angle": 400})", "part 'head': \"angle\" is 400"},
        {"head", R"({"wings": 2})", "part 'head': unknown key \"wings\""},
        {"head", R"({"name": "skull"})", "part 'head': \"name\" is not changed"},
        {"middle-torso", R"({"parent": "head"})",
         "part 'middle-torso': \"parent\" 'head' hangs from it: its parents would run in a circle"},
        {"head", R"({"parent": "head"})", "part 'head': \"parent\" 'head' is the part itself"},
        {"head", R"({"parent": "nose"})", "its parent 'nose' is not a part"},
        {"lower-torso", R"({"parent": "head"})", "part 'lower-torso': \"parent\" 'head' hangs"},
        {"head", R"({"parent": ""})", "a figure has one root"},
        {"nose", R"({"angle": 3})", "no part named 'nose'"},
    };
    std::string before = figuretext(rigedit.spec);
    for (const auto &c : CASES) {
        std::string error;
        EXPECT_FALSE(editpart(c.part, c.change, error)) << c.change;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(figuretext(rigedit.spec), before);
        EXPECT_TRUE(rigedit.undo.empty());
    }
    EXPECT_EQ(body[3].parent, 2);
}

TEST_F(BuiltIn, ARequestReadsOrSetsThePart) {
    std::string error;
    EXPECT_TRUE(editrequest(R"({"part": "head"})", error)) << error;
    EXPECT_TRUE(rigedit.undo.empty()); // a question changes nothing
    EXPECT_EQ(partjson(R"({"part": "head"})"),
              R"({"name":"head","image":"head.png","pivot":[64,128],"parent":"upper-torso",)"
              R"("at":[0,-100],"face":{"eyes":[[41,35],[101,35]],"mouth":[69,70]}})");
    EXPECT_TRUE(editrequest(R"({"part": "head", "at": [3, -90]})", error)) << error;
    EXPECT_EQ(body[7].pos[0], 3);
    EXPECT_EQ(body[7].pos[1], 90);
    EXPECT_FALSE(editrequest(R"({"part": "nose"})", error));
    EXPECT_EQ(error, "no part named 'nose'");
    EXPECT_EQ(partjson(R"({"part": "nose"})"), "");
}

TEST_F(BuiltIn, TheFacesPointsAreSetOnTheFacesPartAndUndone) {
    std::string error, first = figuretext(rigedit.spec);
    ASSERT_TRUE(editrequest(R"({"part": "head", "face": {"mouth": [60, 90]}})", error)) << error;
    EXPECT_EQ(rigedit.spec.mouth[0], 60);
    EXPECT_EQ(rigedit.spec.mouth[1], 90);
    // The face draws from the mouth rectangle's corner: 5 left of and 7 above the point, from
    // the anchor at the image's bottom centre (64, 128), y up.
    EXPECT_EQ(rig.face.mouth[0], 60 - 5 - 64);
    EXPECT_EQ(rig.face.mouth[1], 128 - (90 - 7));
    ASSERT_TRUE(editrequest(R"({"part": "head", "face": {"eyes": [[30, 40], [90, 41]]}})", error))
        << error;
    EXPECT_EQ(rigedit.spec.eyes[1][1], 41);
    EXPECT_EQ(rigedit.spec.mouth[0], 60); // the point not named stays
    EXPECT_NE(partjson(R"({"part": "head"})").find(
                  R"("face":{"eyes":[[30,40],[90,41]],"mouth":[60,90]})"),
              std::string::npos);
    EXPECT_EQ(partjson(R"({"part": "upper-arm-a"})").find("face"), std::string::npos);
    std::string edited = figuretext(rigedit.spec);
    const struct {
        const char *request, *says;
    } REFUSED[] = {
        {R"({"part": "lower-torso", "face": {"mouth": [1, 2]}})",
         "part 'lower-torso': \"face\" is set on the face's part 'head'"},
        {R"({"part": "head", "face": {"part": "lower-torso"}})", "part 'head': \"face\" takes"},
        {R"({"part": "head", "face": [1, 2]})", "part 'head': \"face\" takes"},
        {R"({"part": "head", "face": {"mouth": [1]}})", "part 'head': face's \"mouth\""},
        {R"({"part": "head", "face": {"eyes": [[1, 2]]}})", "part 'head': face's \"eyes\""},
        {R"({"part": "head", "face": {"nose": [1, 2]}})", "part 'head': unknown key \"nose\""},
    };
    for (const auto &c : REFUSED) {
        EXPECT_FALSE(editrequest(c.request, error)) << c.request;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(figuretext(rigedit.spec), edited);
    }
    ASSERT_TRUE(editundo());
    ASSERT_TRUE(editundo());
    EXPECT_EQ(figuretext(rigedit.spec), first);
}

} // namespace
