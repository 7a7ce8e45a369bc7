// Expressions: folders read in the order of their names, refused when broken or of other sizes,
// switched by the keys and by commands.
#include "app.h"
#include "command.h"
#include "expressions.h"
#include "main.h"
#include "mouth.h"
#include "options.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture for the expression tests: a software renderer drawing onto a 64 x 64 surface, three base
// part textures that carry only sizes, and a fresh temporary folder that TearDown deletes. The
// base sizes are what each expression's images are checked against: index 0 the body, 1 the head,
// 2 the arm.
class Expressions : public testing::Test {
  public: // the table of bad folders makes them

    SDL_Surface *target = nullptr;
    Texture base[3] = {};
    // readexpressions receives these pointers, so a size changed in SetUp changes what every
    // expression folder is held to.
    Texture *parts[3] = {&base[0], &base[1], &base[2]};
    std::string folder;

    void SetUp() override {
        target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        // The renderer draws into target, so the surface is made first; TearDown frees them in
        // reverse order.
        renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        for (Texture &t : base) t.w = t.h = 128;
        base[2].w = 96; // the arm is narrower: sizes are compared part by part
        // mkdtemp rewrites the six X characters in place, so the template must be a writable
        // array, not a string literal.
        char templ[] = "/tmp/expressionsXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = std::string(templ) + "/";
    }

    void TearDown() override {
        // The expressions are freed while the renderer they were read with still exists.
        freeexpressions();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
        fs::remove_all(folder);
    }

    // A BMP of w x h pixels at expressions/PATH.
    void image(const std::string &path, int w, int h) {
        // Makes the expression's subfolder first, so a path such as sad/head.bmp needs no separate
        // mkdir.
        fs::create_directories(fs::path(folder + "expressions/" + path).parent_path());
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
        // The colour is arbitrary; only the image's size matters to the tests.
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 200, 0));
        ASSERT_EQ(SDL_SaveBMP(s, (folder + "expressions/" + path).c_str()), 0);
        SDL_FreeSurface(s);
    }

    void text(const std::string &path, const std::string &content) {
        fs::create_directories(fs::path(folder + "expressions/" + path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any read.
        std::ofstream(folder + "expressions/" + path) << content;
    }

    bool read(std::string &error) { return readexpressions(renderer, folder, parts, error); }

    SDL_Renderer *renderer = nullptr;
};

// Builds a key-down event with only the scancode set and sends it through handleevent, the path a
// real key press takes.
void presskey(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    handleevent(e);
}

TEST_F(Expressions, FoldersInNameOrderSwitchedByKeysAndCommands) {
    image("zeta/head.bmp", 128, 128);
    image("alpha/body.bmp", 128, 128);
    image("alpha/arm.bmp", 96, 128);
    fs::create_directories(folder + "expressions/empty");
    fs::create_directories(folder + "expressions/.hidden");
    text("notes.txt", "a file beside the folders is no expression");
    std::string error;
    ASSERT_TRUE(read(error)) << error;
    // The hidden folder and the plain file are skipped, an empty folder still counts, and base is
    // not counted.
    ASSERT_EQ(expressioncount, 3);
    // Index 0 is always base, then the folders in sorted order, so zeta comes last though it was
    // made first.
    EXPECT_STREQ(expressionname(0), "base");
    EXPECT_STREQ(expressionname(1), "alpha");
    EXPECT_STREQ(expressionname(2), "empty");
    EXPECT_STREQ(expressionname(3), "zeta");
    EXPECT_EQ(expressionname(4), nullptr);
    EXPECT_EQ(findexpression("zeta"), 3);
    EXPECT_EQ(findexpression("base"), 0);
    // The name lookup is case-sensitive.
    EXPECT_EQ(findexpression("Zeta"), -1);
    EXPECT_EQ(expression, 0);

    // A digit key selects the expression of that number when it exists.
    presskey(SDL_SCANCODE_3);
    EXPECT_EQ(expression, 3);
    EXPECT_EQ(expressionpart(0), nullptr); // zeta has the base figure's body and arm
    ASSERT_NE(expressionpart(1), nullptr);
    EXPECT_EQ(expressionpart(1)->w, 128);
    EXPECT_EQ(expressionpart(2), nullptr);
    presskey(SDL_SCANCODE_4); // there is no fourth: nothing changes
    EXPECT_EQ(expression, 3);
    presskey(SDL_SCANCODE_1);
    EXPECT_EQ(expression, 1);
    EXPECT_NE(expressionpart(0), nullptr);
    EXPECT_EQ(expressionpart(1), nullptr);
    EXPECT_NE(expressionpart(2), nullptr);
    presskey(SDL_SCANCODE_0);
    EXPECT_EQ(expression, 0);
    // base replaces no part, so every part lookup gives null.
    EXPECT_EQ(expressionpart(0), nullptr);

    // docommand returns an empty string on success and a message on failure; an unknown name
    // leaves the shown expression as it was.
    EXPECT_EQ(docommand({Command::EXPRESSION, 0, 0, 0, "zeta"}, 0), "");
    EXPECT_EQ(expression, 3);
    EXPECT_NE(docommand({Command::EXPRESSION, 0, 0, 0, "sad"}, 0), "");
    EXPECT_EQ(expression, 3);
    EXPECT_EQ(docommand({Command::EXPRESSION, 0, 0, 0, "base"}, 0), "");
    EXPECT_EQ(expression, 0);
}

// What hotkeys and control clients ask: a toggle, a hold that gives back what was shown, and the
// mouth's gate.
TEST_F(Expressions, TogglesHoldsAndTheMouthsGate) {
    // By name order alpha is expression 1 and zeta expression 2.
    image("alpha/head.bmp", 128, 128);
    image("zeta/head.bmp", 128, 128);
    std::string error;
    ASSERT_TRUE(read(error)) << error;
    struct Step {
        Command command;
        int expression; // shown after it
        const char *error;
    } steps[] = {
        {{Command::TOGGLE, 1, 0, 0, "zeta"}, 2, ""},
        {{Command::TOGGLE, 1, 0, 0, "zeta"}, 0, ""},
        {{Command::TOGGLE, 1, 0, 0, "sad"}, 0, "no expression named 'sad'"},
        {{Command::EXPRESSION, 0, 0, 0, "alpha"}, 1, ""},
        {{Command::HOLD, 1, 0, 0, "zeta"}, 2, ""},
        {{Command::HOLD, 1, 0, 0, "base"}, 0, ""}, // a second hold over the first
        {{Command::HOLD, 0, 0, 0, "base"}, 1, ""}, // back to what the first took the place of
        {{Command::HOLD, 0, 0, 0, "zeta"}, 1, ""}, // a release without its hold changes nothing
        {{Command::HOLD, 1, 0, 0, "sad"}, 1, "no expression named 'sad'"},
    };
    // The steps share state, so each row's expected expression follows from all the rows above it.
    for (const Step &s : steps) {
        std::string label = s.command.text + (s.command.value ? " 1" : " 0");
        EXPECT_EQ(docommand(s.command, 0), s.error) << label;
        EXPECT_EQ(expression, s.expression) << label;
    }
    // TALK 0 shuts the gate and TALK 1 opens it; MUTE -1 flips it, while MUTE 1 shuts it however
    // often it is sent.
    EXPECT_FALSE(gateshut());
    EXPECT_EQ(docommand({Command::TALK, 0, 0, 0, {}}, 0), ""); // push-to-talk, the key up
    EXPECT_TRUE(gateshut());
    EXPECT_EQ(voicepeak(), 0);
    EXPECT_EQ(docommand({Command::TALK, 1, 0, 0, {}}, 0), "");
    EXPECT_FALSE(gateshut());
    EXPECT_EQ(docommand({Command::MUTE, -1, 0, 0, {}}, 0), "");
    EXPECT_TRUE(gateshut());
    EXPECT_EQ(docommand({Command::MUTE, -1, 0, 0, {}}, 0), "");
    EXPECT_FALSE(gateshut());
    EXPECT_EQ(docommand({Command::MUTE, 1, 0, 0, {}}, 0), "");
    EXPECT_EQ(docommand({Command::MUTE, 1, 0, 0, {}}, 0), "");
    EXPECT_TRUE(gateshut());
    // gate is global, so it is reset to keep the muted state from reaching later tests.
    gate = Gate{};
}

TEST_F(Expressions, WithoutExpressionsTheDigitKeysDoNothing) {
    std::string error;
    // No expressions folder at all is not an error: the read succeeds with none.
    ASSERT_TRUE(read(error)) << error;
    EXPECT_EQ(expressioncount, 0);
    for (SDL_Scancode code : {SDL_SCANCODE_1, SDL_SCANCODE_9, SDL_SCANCODE_0}) {
        presskey(code);
        EXPECT_EQ(expression, 0);
    }
}

TEST_F(Expressions, AtMostTenAreRead) {
    for (char c = 'a'; c <= 'l'; c++) fs::create_directories(folder + "expressions/" + c);
    std::string error;
    ASSERT_TRUE(read(error)) << error;
    EXPECT_EQ(expressioncount, MAXEXPRESSIONS);
    // Base holds index 0, so the tenth folder, j, is at index 10 and k is never read.
    EXPECT_STREQ(expressionname(10), "j");
    EXPECT_EQ(findexpression("k"), -1);
}

// A bad folder is named, and the expressions read before stay as they were.
TEST_F(Expressions, BadFoldersAreRefusedNamingTheFile) {
    struct Case {
        const char *name;
        void (*make)(Expressions &);
        const char *says;
    } cases[] = {
        {"text as an image", [](Expressions &t) { t.text("sad/head.bmp", "not an image"); },
         "cannot read the image "},
        {"a head of another size", [](Expressions &t) { t.image("sad/head.bmp", 128, 127); },
         "the expression's image "},
        {"an arm of the body's size", [](Expressions &t) { t.image("sad/arm.bmp", 128, 128); },
         "the expression's image "},
        {"a PNG that is not one", [](Expressions &t) { t.text("sad/body.png", "text"); },
         "cannot read the image "},
        {"a folder named base", [](Expressions &t) { t.image("base/head.bmp", 128, 128); },
         "the expression folder "},
        {"a broken mouth image", [](Expressions &t) { t.text("sad/mouth-D.png", "text"); },
         "cannot read the image "},
    };
    // Without this flag the broken mouth image would not be read and the last case would not fail.
    options.shapes = true; // mouth images are read for the mouth shapes only
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an expressions folder holding one good expression, happy, which is
        // read and shown before the broken file is added.
        fs::remove_all(folder + "expressions");
        image("happy/head.bmp", 128, 128);
        std::string error;
        ASSERT_TRUE(read(error)) << error;
        setexpression(1);
        c.make(*this);
        ASSERT_FALSE(read(error));
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
        EXPECT_NE(error.find(folder + "expressions/"), std::string::npos) << error;
        // The failed read leaves the earlier set and the shown expression untouched.
        EXPECT_EQ(expressioncount, 1);
        EXPECT_EQ(expression, 1);
    }
    // options is global, so the flag is cleared for later tests.
    options.shapes = false;
}

} // namespace
