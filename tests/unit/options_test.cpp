// The command line and the settings file: which arguments and lines start the program, which
// end it and with what status, the values the options accept, and what --save writes.
#include "options.h"
#include "speech.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one call of parseoptions left behind. In these tests the status is -1 for a normal start, 0
// after help or version, 1 when a settings file cannot be read or written, and 2 for a usage
// error.
struct Parsed {
    int status;
    std::string out, err;
};

// args is taken by value, so putting "figure" in front as the program name leaves the caller's
// list untouched. The const_cast is needed because args.data() is const char ** while parseoptions
// takes char **. The parsed values land in the global options, which the tests read after each
// call. The tests expect every call to start again from the defaults, since no test resets options
// between cases.
Parsed parse(std::vector<const char *> args) {
    args.insert(args.begin(), "figure");
    FILE *out = tmpfile(), *err = tmpfile();
    int status = parseoptions((int)args.size(), const_cast<char **>(args.data()), out, err);
    // After the writes the stream sits at its end, so ftell gives the byte count. The buffer is
    // sized to it, the file is rewound and read, and the string is cut to what fread really
    // returned. fclose on a tmpfile also deletes it.
    auto text = [](FILE *f) {
        std::string s(ftell(f), '\0');
        rewind(f);
        s.resize(fread(&s[0], 1, s.size(), f));
        fclose(f);
        return s;
    };
    return {status, text(out), text(err)};
}

// Checks both "--name value" and "--name=value", and that a lone argument ending in .wav, in any
// letter case, becomes the voice as a clip dropped on the program would.
TEST(Options, ValuesInEitherForm) {
    struct Case {
        std::vector<const char *> args;
        const char *resources, *voice;
        bool mute;
    } cases[] = {
        {{}, nullptr, nullptr, false},
        {{"--resources", "my figure"}, "my figure", nullptr, false},
        {{"--resources=dir"}, "dir", nullptr, false},
        {{"--voice", "a.wav", "--mute"}, nullptr, "a.wav", true},
        {{"--voice=x=y.wav"}, nullptr, "x=y.wav", false},      // only the first = splits
        {{"--resources", "--mute"}, "--mute", nullptr, false}, // a value may look like an option
        {{"--voice", "a.wav", "--voice", "b.wav"}, nullptr, "b.wav", false}, // the last wins
        // A lone clip, as dropped on the program's icon, in any case and with options.
        {{"hello.wav"}, nullptr, "hello.wav", false},
        {{"--mute", "C:\\My clips\\Hi.WAV"}, nullptr, "C:\\My clips\\Hi.WAV", true},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        SCOPED_TRACE(
            testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        // -1 tells the caller to go on and start; a start that is accepted prints nothing to
        // either stream.
        EXPECT_EQ(p.status, -1);
        EXPECT_EQ(p.out + p.err, "");
        EXPECT_STREQ(options.resources, c.resources);
        EXPECT_STREQ(options.voice, c.voice);
        EXPECT_EQ(options.mute, c.mute);
    }
}

// Option names must match whole: "--mut" and "--mutes" are both unknown, one dash is not an
// option, and "--" is an argument, not an end of options. ".wav" and "clip.wave" are not taken as
// clips, and a second clip is refused.
TEST(Options, UsageErrorsEndWithStatus2) {
    struct Case {
        std::vector<const char *> args;
        const char *reason;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--mutes"}, "unknown option '--mutes'"},
        {{"--mut"}, "unknown option '--mut'"},
        {{"-m"}, "unexpected argument '-m'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--mute", "--"}, "unexpected argument '--'"},
        {{"a.wav", "b.wav"}, "unexpected argument 'b.wav'"}, // one clip only
        {{"--voice", "a.wav", "b.wav"}, "unexpected argument 'b.wav'"},
        {{".wav"}, "unexpected argument '.wav'"},
        {{"clip.wave"}, "unexpected argument 'clip.wave'"},
        {{"--voice"}, "missing value for '--voice'"},
        {{"--resources="}, "missing value for '--resources='"},
        {{"--mute=yes"}, "no value is taken by '--mute=yes'"},
        {{"--help=1"}, "no value is taken by '--help=1'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        // rfind with position 0 looks only at the start, so it returns 0 exactly when err begins
        // with the reason and the usage line, and npos otherwise.
        EXPECT_EQ(p.err.rfind(std::string("figure: ") + c.reason + "\nUsage: figure ", 0), 0u)
            << p.err;
    }
}

#ifdef FIGURE_IMPORT
// --import takes two words, the drawing and the folder; the scan goes on after them.
TEST(Options, ImportTakesADrawingAndAFolder) {
    // status is -1 where the words are taken and 2 where they are refused. The other fields are
    // checked only for the taken cases.
    struct Case {
        std::vector<const char *> args;
        int status;
        const char *drawing, *dir, *err; // err: the start of the usage error
    } cases[] = {
        {{"--import", "cat.ora", "out"}, -1, "cat.ora", "out", ""},
        {{"--import=cat.ora", "out", "--mute"}, -1, "cat.ora", "out", ""},
        {{"--mute", "--import", "layers", "out.wav"}, -1, "layers", "out.wav", ""},
        {{"--import", "cat.ora"}, 2, nullptr, nullptr,
         "figure: --import takes a drawing and the folder to write: figure --import DRAWING DIR\n"},
        {{"--import", "cat.ora", "out", "more"}, 2, nullptr, nullptr,
         "figure: unexpected argument 'more'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        Parsed p = parse(c.args);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.err.rfind(c.err, 0), 0u) << p.err;
        if (c.status != -1) continue;
        EXPECT_STREQ(options.importdrawing, c.drawing);
        EXPECT_STREQ(options.importdir, c.dir);
        // Even "out.wav", given as the folder, is taken by --import and never as the lone clip.
        EXPECT_EQ(options.voice, nullptr);
    }
}
#endif

// --help is answered with status 0 even though "--bogus" comes after it. The list that follows
// must all appear in the help text; "F " carries its space so that "F1" alone cannot satisfy it.
TEST(Options, HelpAndVersionEndWithStatus0) {
    Parsed help = parse({"--mute", "--help", "--bogus"}); // help answers before later errors
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char *word :
         {"--resources DIR", "--voice FILE", "--mute", "--mic", "--mic-device NAME",
          "--list-devices", "--sensitivity X", "--threshold N", "--background RRGGBB", "--help",
          "--version", "Escape", "F1", "Space", "F ", "N, M", "left button", "right button",
          "middle button"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
    // FIGURE_VERSION is a string literal, joined to "figure " at compile time.
    EXPECT_EQ(version.out, "figure " FIGURE_VERSION "\n");
}

TEST(Options, Defaults) {
    ASSERT_EQ(parse({}).status, -1);
    EXPECT_FALSE(options.mic);
    EXPECT_EQ(options.micdevice, nullptr);
    EXPECT_FALSE(options.listdevices);
    EXPECT_EQ(options.sensitivity, 1.0f);
    EXPECT_EQ(options.threshold, 0);
    EXPECT_EQ(options.background, 0x7D7D7Du); // the grey of (125, 125, 125)
}

// Cases that leave an option out expect its default, so sensitivity 1, threshold 0 and background
// 0x7D7D7D appear where only another option was given.
TEST(Options, GoodValues) {
    struct Case {
        std::vector<const char *> args;
        float sensitivity;
        int threshold;
        Uint32 background;
    } cases[] = {
        {{"--sensitivity", "2.5"}, 2.5f, 0, 0x7D7D7D},
        {{"--sensitivity=0.001"}, 0.001f, 0, 0x7D7D7D},
        {{"--sensitivity", "1e3"}, 1000, 0, 0x7D7D7D},
        {{"--threshold", "0"}, 1, 0, 0x7D7D7D},
        {{"--threshold=32767"}, 1, 32767, 0x7D7D7D},
        {{"--threshold", "0400"}, 1, 400, 0x7D7D7D}, // decimal, not octal
        {{"--background", "00FF00"}, 1, 0, 0x00FF00},
        {{"--background=a1b2c3"}, 1, 0, 0xA1B2C3},
        {{"--background", "000000", "--background", "FFFFFF"}, 1, 0, 0xFFFFFF}, // last one wins
    };
    for (const Case &c : cases) {
        // Only the first argument is traced, and several cases share it, such as "--threshold"; a
        // failing case is told apart by the values in the failure.
        SCOPED_TRACE(c.args[0]);
        ASSERT_EQ(parse(c.args).status, -1);
        // FLOAT_EQ allows a few units in the last place, since 0.001 and 2.2 have no exact float.
        EXPECT_FLOAT_EQ(options.sensitivity, c.sensitivity);
        EXPECT_EQ(options.threshold, c.threshold);
        EXPECT_EQ(options.background, c.background);
    }
}

// Each parse starts afresh, so the mic set by the calls before does not carry into the
// --list-devices call, which leaves mic false.
TEST(Options, MicrophoneChoices) {
    ASSERT_EQ(parse({"--mic"}).status, -1);
    EXPECT_TRUE(options.mic);
    EXPECT_EQ(options.micdevice, nullptr);
    ASSERT_EQ(parse({"--mic-device", "USB Mic: Analog"}).status, -1);
    EXPECT_TRUE(options.mic); // naming a device asks for the microphone
    EXPECT_STREQ(options.micdevice, "USB Mic: Analog");
    ASSERT_EQ(parse({"--list-devices"}).status, -1);
    EXPECT_TRUE(options.listdevices);
    EXPECT_FALSE(options.mic);
}

// Every case must end with status 2, a line that starts "figure: ", and the last argument quoted.
// That argument is the refused value, or the option itself when its value is missing. --bounce is
// refused both at -1 and at 201, and with a fraction or a word.
TEST(Options, BadValuesAreUsageErrors) {
    const std::vector<const char *> cases[] = {
        {"--sensitivity", "0"},
        {"--sensitivity", "-1"},
        {"--sensitivity", "abc"},
        {"--sensitivity", "2x"},
        {"--sensitivity", "nan"},
        {"--sensitivity", "inf"},
        {"--sensitivity", "1e-60"},
        {"--sensitivity", "1e60"},
        {"--threshold", "-1"},
        {"--threshold", "32768"},
        {"--threshold", "1.5"},
        {"--threshold", " 5"},
        {"--threshold", "+5"},
        {"--threshold", "ten"},
        {"--background", "7D7D7"},
        {"--background", "7D7D7D0"},
        {"--background", "#7D7D7D"},
        {"--background", "GGGGGG"},
        {"--background", "0x7D7D"},
        {"--background", " 7D7D7D"},
        {"--background", "transparent"}, // a window has nothing behind it to show through
        {"--bounce", "-1"},
        {"--bounce", "201"},
        {"--bounce", "2.5"},
        {"--bounce", "high"},
        {"--expression"},
        {"--script"},
        {"--mic-device"},
        {"--sensitivity"},
        {"--mic=yes"},
        {"--list-devices=1"},
    };
    for (const auto &args : cases) {
        Parsed p = parse(args);
        std::string shown;
        for (const char *arg : args) shown += std::string(arg) + " ";
        EXPECT_EQ(p.status, 2) << shown;
        EXPECT_EQ(p.err.rfind("figure: ", 0), 0u) << shown << ": " << p.err;
        // The line names the value that was refused.
        EXPECT_NE(p.err.find(args.back()), std::string::npos) << shown << ": " << p.err;
    }
}

// A settings folder of the test's own as $XDG_CONFIG_HOME, so the usual file is
// FOLDER/figure/figure.conf.
class Settings : public testing::Test {
  protected:
    // dir is the test's own folder, and usual is where the program looks for its settings once
    // XDG_CONFIG_HOME points at dir.
    std::string dir, usual;

    // mkdtemp writes the random name into templ in place, so templ must be a writable array, not a
    // literal. setenv with overwrite 1 replaces any inherited XDG_CONFIG_HOME, so the tests touch
    // only dir.
    void SetUp() override {
        char templ[] = "/tmp/settingsXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        usual = dir + "/figure/figure.conf";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }

    // The folder is removed before the variable is cleared, so later tests never see
    // XDG_CONFIG_HOME pointing at a folder that no longer exists.
    void TearDown() override {
        std::filesystem::remove_all(dir);
        unsetenv("XDG_CONFIG_HOME");
    }

    // Parent folders are made first because ofstream does not create them; binary mode keeps
    // "\r\n" in the text as written.
    void write(const std::string &path, const std::string &text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // For a file that is missing, nothing is copied and the result is an empty string.
    std::string read(const std::string &path) {
        std::stringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }
};

// Each case gives the usual file, or none, and the command line, then the values that should win.
// The "every kind of line" text has comments, an indented comment, a blank line, spaces around and
// inside "=", a "\r\n" ending, a bare flag, and a last line with no newline. All of these must
// parse.
TEST_F(Settings, FileGivesDefaultsAndCommandLineOverrides) {
    struct Case {
        const char *name;
        const char *usualfile; // null: no file
        std::vector<const char *> args;
        float sensitivity;
        int threshold;
        Uint32 background;
        bool mute;
        const char *micdevice;
    } cases[] = {
        {"no file", nullptr, {}, 1, 0, 0x7D7D7D, false, nullptr},
        {"empty file", "", {}, 1, 0, 0x7D7D7D, false, nullptr},
        {"every kind of line",
         "# my studio\n\nmic-device = USB Audio Analog Stereo\n  threshold=300  \n"
         "background = 00FF00\r\nmute\n\t# indented comment\nsensitivity = 2",
         {},
         2,
         300,
         0x00FF00,
         true,
         "USB Audio Analog Stereo"},
        {"the command line wins",
         "threshold = 300\nbackground = 00FF00\n",
         {"--threshold", "10", "--mute"},
         1,
         10,
         0x00FF00,
         true,
         nullptr},
        {"the last line wins",
         "threshold = 1\nthreshold = 2\n",
         {},
         1,
         2,
         0x7D7D7D,
         false,
         nullptr},
        {"a value with = and spaces",
         "mic-device = Mic = Front Left \n",
         {},
         1,
         0,
         0x7D7D7D,
         false,
         "Mic = Front Left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is cleared each time, so a file from the case before never stands in for "no
        // file".
        std::filesystem::remove_all(dir + "/figure");
        if (c.usualfile) write(usual, c.usualfile);
        Parsed p = parse(c.args);
        ASSERT_EQ(p.status, -1) << p.err;
        EXPECT_EQ(p.out + p.err, "");
        EXPECT_FLOAT_EQ(options.sensitivity, c.sensitivity);
        EXPECT_EQ(options.threshold, c.threshold);
        EXPECT_EQ(options.background, c.background);
        EXPECT_EQ(options.mute, c.mute);
        EXPECT_STREQ(options.micdevice, c.micdevice);
        // mic is expected to be true exactly when a device was named, as in MicrophoneChoices.
        EXPECT_EQ(options.mic, c.micdevice != nullptr);
    }
}

// --config reads that file instead of the usual one, so the usual file's threshold 300 never
// applies. A path that is missing, or one that is a folder, ends with status 1 rather than 2.
TEST_F(Settings, ConfigReadsThatFileInstead) {
    write(usual, "threshold = 300\n");
    std::string scene = dir + "/scene.conf";
    write(scene, "background = 0000FF\n");
    Parsed p = parse({"--config", scene.c_str()});
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(options.background, 0x0000FFu);
    EXPECT_EQ(options.threshold, 0); // the usual file is not read

    std::string missing = dir + "/missing.conf";
    p = parse({"--config", missing.c_str()});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err,
              "figure: cannot read the settings file " + missing + ": No such file or directory\n");
    p = parse({"--config", dir.c_str()}); // a folder
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err.rfind("figure: cannot read the settings file " + dir + ": ", 0), 0u) << p.err;
}

// --save rewrites the file and still starts. A name given on the command line takes the place of
// its first line in the file, and later lines of that name are dropped. Names new to the file are
// added at the end in the order given, and every other line stays. In the second case, threshold 5
// becomes 9, "threshold=7" goes, and voice is added after "background = 00FF00", which gains its
// missing newline. Names given more than once, hotkey and control-origin, replace all of the
// file's lines of that name.
TEST_F(Settings, SaveReplacesThoseNamesAndKeepsTheRest) {
    struct Case {
        const char *name;
        const char *before; // null: no file
        std::vector<const char *> args;
        const char *after;
    } cases[] = {
        {"a new file and folder",
         nullptr,
         {"--save", "--threshold", "300", "--mute"},
         "threshold = 300\nmute\n"},
        {"comments, order and other names kept",
         "# daily\nthreshold = 5\n\nmute\n# gate\nthreshold=7\nbackground = 00FF00",
         {"--threshold=9", "--voice", "my voice.wav", "--save"},
         "# daily\nthreshold = 9\n\nmute\n# gate\nbackground = 00FF00\nvoice = my voice.wav\n"},
        {"the last one given is saved",
         "# x\n",
         {"--save", "--background", "000000", "--background", "FFFFFF"},
         "# x\nbackground = FFFFFF\n"},
        {"a bad line of a name given is repaired, not refused",
         "threshold = loud\nmute\n",
         {"--save", "--threshold", "300"},
         "threshold = 300\nmute\n"},
        {"what acts on this start only is not saved",
         "mute\n",
         {"--save", "--list-devices", "--mic-device", "USB"},
         "mute\nmic-device = USB\n"},
        {"a file with Windows' line ends keeps them",
         "# daily\r\nthreshold = 5\r\nmute\r\n",
         {"--save", "--threshold", "9", "--background", "00FF00"},
         "# daily\r\nthreshold = 9\r\nmute\r\nbackground = 00FF00\r\n"},
        {"options given again add up: every one is saved, in place of the file's",
         "hotkey = pause talk\nmute\nhotkey = f5 mute\n",
         {"--save", "--hotkey", "ctrl+1 expression blush", "--hotkey", "ctrl+2 talk",
          "--control-origin", "http://a", "--control-origin", "http://b"},
         "hotkey = ctrl+1 expression blush\nhotkey = ctrl+2 talk\nmute\n"
         "control-origin = http://a\ncontrol-origin = http://b\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir + "/figure");
        if (c.before) write(usual, c.before);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.status, -1); // and starts as usual
        EXPECT_EQ(p.err, "figure: saved the settings to " + usual + "\n");
        EXPECT_EQ(read(usual), c.after);
        // No ".new" file next to the settings file is left behind after a save.
        EXPECT_FALSE(std::filesystem::exists(usual + ".new"));
        // Read back, the file gives what the command line gave.
        Options saved = options;
        ASSERT_EQ(parse({}).status, -1);
        EXPECT_EQ(options.threshold, saved.threshold);
        EXPECT_EQ(options.background, saved.background);
        EXPECT_EQ(options.mute, saved.mute);
    }

    // With --config, --save writes to that path and makes its "scenes" folder, and the usual file
    // is never created.
    std::filesystem::remove_all(dir + "/figure");
    std::string scene = dir + "/scenes/talk.conf";
    ASSERT_EQ(parse({"--config", scene.c_str(), "--save", "--mute"}).status, -1);
    EXPECT_EQ(read(scene), "mute\n");
    EXPECT_FALSE(std::filesystem::exists(usual));
}

// What the settings window saves: the names changed while the program runs, written as --save
// writes them and read back by the next start as they were.
TEST_F(Settings, RunningProgramSavesWhatChanged) {
    struct Case {
        const char *name;
        const char *before;
        std::vector<const char *> args;
        // A plain function pointer; the lambdas below capture nothing, so they convert to it.
        void (*change)();
        const char *after;
    } cases[] = {
        {"nothing changed: the file stays as it was", "# mine\nmute\n", {}, [] {},
         "# mine\nmute\n"},
        {"the gate, the gain and the colour, beside the file's other lines",
         "# mine\nthreshold = 5\nmute\n", {},
         [] {
             // threshold 300 takes the place of the file's 5, and sensitivity and background,
             // absent from the file, are added after its last line. 2.2f is expected back as "2.2"
             // and the colour as six upper-case hex digits.
             options.threshold = 300;
             options.sensitivity = 2.2f;
             options.background = 0x00FF00;
         },
         "# mine\nthreshold = 300\nmute\nsensitivity = 2.2\nbackground = 00FF00\n"},
        {"a value from the command line is not saved unless changed", "", {"--threshold", "9"},
         [] { options.sensitivity = 0.1f; }, "sensitivity = 0.1\n"},
        {"the microphone chosen replaces the plain switch", "mic\n# x\n", {},
         [] { options.micdevice = "USB Audio"; },
         "# x\nmic-device = USB Audio\n"},
        {"back to the clip: both microphone lines go", "mic-device = USB\nmic\nmute\n", {},
         [] { options.mic = false; }, "mute\n"},
        {"a dropped figure and voice", "", {},
         [] {
             options.resources = "/home/me/my figure/";
             options.voice = "/home/me/hello.wav";
         },
         "resources = /home/me/my figure/\nvoice = /home/me/hello.wav\n"},
        {"a hotkey set in the window: every binding, where the first stood",
         "# keys\nhotkey = pause talk\nmute\nhotkey = f5 mute\n", {},
         [] { options.hotkeys.push_back("ctrl+1 key space"); },
         "# keys\nhotkey = pause talk\nhotkey = f5 mute\nhotkey = ctrl+1 key space\nmute\n"},
        {"the last hotkey removed", "hotkey = pause talk\nmute\n", {},
         [] { options.hotkeys.clear(); }, "mute\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(usual, c.before);
        ASSERT_EQ(parse(c.args).status, -1);
        // change edits the global options as the settings window would, after the start has parsed
        // them. savechanges writes only the names that now differ from that start: in the third
        // case the command line's threshold 9 is not saved, only sensitivity.
        c.change();
        // The copy is taken before the parse below overwrites options with what the file gives
        // back.
        Options changed = options;
        std::string path, error;
        ASSERT_TRUE(savechanges(path, error)) << error;
        EXPECT_EQ(path, usual);
        EXPECT_EQ(read(usual), c.after);
        EXPECT_FALSE(std::filesystem::exists(usual + ".new"));
        // Parsing the same command line again stands for the next start. The file must give back
        // the changed values, and the command line must not undo them.
        ASSERT_EQ(parse(c.args).status, -1); // the next start, with the same command line
        EXPECT_EQ(options.threshold, changed.threshold);
        EXPECT_EQ(options.sensitivity, changed.sensitivity);
        EXPECT_EQ(options.background, changed.background);
        EXPECT_EQ(options.mic, changed.mic);
    }
    // A line break cannot stand in the file: nothing is written.
    write(usual, "mute\n");
    // The file is set to "mute" and parsed first, so the refused save can be checked against it.
    ASSERT_EQ(parse({}).status, -1);
    options.voice = "two\nlines.wav";
    std::string path, error;
    // Refused because the voice holds a line break; the file must still read "mute\n" afterwards.
    EXPECT_FALSE(savechanges(path, error));
    EXPECT_EQ(error, "a line break cannot be saved in 'two\nlines.wav'");
    EXPECT_EQ(read(usual), "mute\n");
}

// plain is a file, so a settings path under it fails with "Not a directory" and status 1, and
// plain itself stays unchanged. folder.conf is a folder, so the save is refused when it is read,
// and its contents survive with no ".new" beside it.
TEST_F(Settings, UnwritableFileEndsWithStatus1AndLosesNothing) {
    std::string plain = dir + "/plain";
    write(plain, "not a folder\n");
    std::string folder = dir + "/folder.conf";
    std::filesystem::create_directories(folder + "/inside");
    struct Case {
        std::string path, reason;
    } cases[] = {
        {plain + "/figure.conf", "Not a directory"}, // its folder is a file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Parsed p = parse({"--config", c.path.c_str(), "--save", "--mute"});
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.err,
                  "figure: cannot write the settings file " + c.path + ": " + c.reason + "\n");
    }
    EXPECT_EQ(read(plain), "not a folder\n");
    // A folder in the file's place cannot even be read: nothing is written over it.
    Parsed p = parse({"--config", folder.c_str(), "--save", "--mute"});
    EXPECT_EQ(p.status, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
    EXPECT_FALSE(std::filesystem::exists(folder + ".new"));
}

// The bad "transparent" background comes after a good threshold and --save, yet the start is
// refused with status 2 and no file is written. read(usual) is streamed only so a file found by
// mistake is shown.
TEST_F(Settings, RefusedStartSavesNothing) {
    Parsed p = parse({"--save", "--threshold", "300", "--background", "transparent"});
    EXPECT_EQ(p.status, 2);
    // read(usual) is streamed only so that, if the file does exist, its contents appear in the
    // failure.
    EXPECT_FALSE(std::filesystem::exists(usual)) << read(usual);
}

TEST_F(Settings, BadLinesAreUsageErrorsNamingPathAndLine) {
    struct Case {
        const char *line;
        const char *reason;
    } cases[] = {
        {"bogus = 1", "unknown setting 'bogus'"},
        {"mutes", "unknown setting 'mutes'"},
        {"mut", "unknown setting 'mut'"}, // no abbreviations
        {"= 5", "unknown setting ''"},
        {"--mute", "unknown setting '--mute'"},
        {"help", "unknown setting 'help'"}, // what acts on one start only
        {"version", "unknown setting 'version'"},
        {"list-devices", "unknown setting 'list-devices'"},
        {"config = other.conf", "unknown setting 'config'"},
        {"save", "unknown setting 'save'"},
        {"render = out.mp4", "unknown setting 'render'"}, // a window start must stay one
        {"seconds = 3", "unknown setting 'seconds'"},
        {"mute = yes", "mute takes no value, not 'yes'"},
        {"mute =", "mute takes no value, not ''"},
        {"threshold", "missing value for 'threshold'"},
        {"voice =  ", "missing value for 'voice'"},
        {"threshold = 40000", "threshold takes an integer from 0 to 32767, not '40000'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        write(usual, std::string("# first\n\n") + c.line + "\nmute\n");
        Parsed p = parse({"--threshold", "5"});
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, usual + ":3: " + c.reason + "\n");
    }
}

// Every option's bad values, given on the command line and as a line of the settings file.
TEST_F(Settings, BadValuesOfEveryOptionInBothPlaces) {
    struct Case {
        const char *name, *value;
    } cases[] = {
        // empty
        {"resources", ""},
        {"voice", ""},
        {"mic-device", ""},
        {"sensitivity", ""},
        {"threshold", ""},
        {"background", ""},
        {"config", ""},
        // a value for a flag
        {"mute", "yes"},
        {"mic", "1"},
        {"list-devices", "all"},
        {"save", "no"},
        {"render", ""},
        {"seconds", ""},
        {"seconds", "0"},
        {"seconds", "2x"},
        {"cues", "yes"},
        {"cues-format", "xml"},
        {"cues-format", ""},
        {"mouth", "round"},
        {"mouth", ""},
        {"say", ""},
        {"say-voice", ""},
        {"help", "1"},
        {"version", "2"},
        // out of range
        {"sensitivity", "0"},
        {"sensitivity", "-1"},
        {"sensitivity", "1e-60"},
        {"sensitivity", "1e60"},
        {"sensitivity", "inf"},
        {"threshold", "-1"},
        {"threshold", "32768"},
        // too short, too long
        {"background", "7D7D7"},
        {"background", "7D7D7D0"},
        {"threshold", "99999999999999999999"},
        // of the wrong type
        {"sensitivity", "abc"},
        {"sensitivity", "2x"},
        {"sensitivity", "nan"},
        {"threshold", "1.5"},
        {"threshold", "ten"},
        {"threshold", "+5"},
        {"background", "#7D7D7D"},
        {"background", "GGGGGG"},
        {"background", "green"},
        // a good value, then junk
        {"sensitivity", "1.5e"},
        {"threshold", "300a"},
        {"threshold", "30 0"},
        {"background", "7D7D7Dx"},
        {"background", "7D7D7D 0"},
        {"background", "transparentx"},
        {"seconds", "2.5s"},
#ifdef FIGURE_RENDER // a build without the renderer refuses every render alike
        {"render", "out.mp4x"},
#endif
    };
    for (const Case &c : cases) {
        // One word of the form --name=value, so an empty value tests "--name=" rather than a
        // missing next argument.
        std::string word = std::string("--") + c.name + "=" + c.value;
        SCOPED_TRACE(word);
        Parsed p = parse({word.c_str()});
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err.rfind("figure: ", 0), 0u) << p.err;
        // When the value is empty there is nothing to quote, so the whole word must appear
        // instead.
        EXPECT_NE(p.err.find(*c.value ? c.value : word.c_str()), std::string::npos) << p.err;

        write(usual, std::string(c.name) + " = " + c.value + "\n");
        p = parse({});
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        std::string line = p.err.substr(0, p.err.find('\n') + 1);
        EXPECT_EQ(line, p.err) << "one line";
        EXPECT_EQ(line.rfind(usual + ":1: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.name), std::string::npos) << line;
        if (*c.value && line.find("unknown setting") == std::string::npos) {
            EXPECT_NE(line.find(c.value), std::string::npos) << line;
        }
        // Removed so that the next case's command-line half runs with no file to read.
        std::filesystem::remove(usual);
    }
}

#ifdef FIGURE_CONTROL
TEST_F(Settings, ControlServer) {
    write(usual, "control = 8765\ncontrol-token = from-file\ncontrol-origin = http://a.test\n");
    Parsed p = parse({"--control-origin", "https://b.test:8443/", "--control-origin",
                      "http://[::1]:9"});
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(options.control, 8765);
    EXPECT_STREQ(options.controltoken, "from-file");
    // Origins add up, the file's and the command line's.
    ASSERT_EQ(options.controlorigins.size(), 3u);
    EXPECT_STREQ(options.controlorigins[0], "http://a.test");
    EXPECT_STREQ(options.controlorigins[2], "http://[::1]:9");
    p = parse({"--control", "1", "--control-token", "t"});
    EXPECT_EQ(options.control, 1);
    EXPECT_STREQ(options.controltoken, "t");

    const std::vector<const char *> bad[] = {
        {"--control", "0"},         {"--control", "65536"},     {"--control", "80a"},
        {"--control", " 80"},       {"--control", "-80"},       {"--control", "+80"},
        {"--control-origin", "null"}, {"--control-origin", "localhost:8000"},
        {"--control-origin", "http://"}, {"--control-origin", "http://a.test/page"},
        {"--control-origin", "*"},  {"--control-origin", "://a.test"},
        {"--control-token"},
    };
    for (const auto &args : bad) {
        p = parse(args);
        EXPECT_EQ(p.status, 2) << args[0];
        EXPECT_NE(p.err.find(args.back()), std::string::npos) << p.err;
    }
    // A control server and a render are refused together.
    p = parse({"--control", "9000", "--render", "out.mp4"});
    EXPECT_EQ(p.status, 2);
}
#endif

// Help and version answer even though the settings file holds an unknown name. The help text shows
// the path in use, here the test's usual file.
TEST_F(Settings, HelpAndVersionAnswerWhateverTheFile) {
    write(usual, "bogus\n");
    Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--config FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--save"), std::string::npos);
    EXPECT_NE(help.out.find("$XDG_CONFIG_HOME/figure/figure.conf"), std::string::npos);
    EXPECT_NE(help.out.find("here: " + usual + "\n"), std::string::npos) << help.out;
    EXPECT_EQ(parse({"--version"}).status, 0);
}
// The format comes from the extension of the last path part in any letter case; a bare ".mp4"
// counts. "out.mp4/", "dir.mp4/out" and "out.mp4.gz" give -1.
TEST(Options, VideoFormatsByExtension) {
    struct Case {
        const char *path;
        int format;
    } cases[] = {
        {"out.mp4", MP4}, {"a/b.c/out.webm", WEBM}, {"OUT.MOV", MOV},
        {"x.Mp4", MP4},   {"out.avi", -1},          {"out", -1},
        {"out.mp4/", -1}, {"dir.mp4/out", -1},      {"out.mp4.gz", -1},
        {".mp4", MP4},
    };
    for (const Case &c : cases) EXPECT_EQ(videoformat(c.path), c.format) << c.path;
}

#ifdef FIGURE_RENDER
// seconds is -1 when no length is given. A transparent background is taken for .webm and .mov,
// before or after --render, and 86400 seconds is the longest length taken.
TEST(Options, Renders) {
    struct Case {
        std::vector<const char *> args;
        double seconds;
        bool transparent;
    } cases[] = {
        {{"--render", "out.mp4"}, -1, false},
        {{"--render=out.webm", "--seconds", "2.5"}, 2.5, false},
        {{"--render", "out.webm", "--background", "transparent"}, -1, true},
        {{"--background", "transparent", "--render", "out.mov", "--seconds=86400"}, 86400, true},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        // Every case here has at least two arguments, so args[1] is always there to label the
        // failure.
        EXPECT_EQ(p.status, -1) << c.args[1] << ": " << p.err;
        EXPECT_EQ(options.seconds, c.seconds) << c.args[1];
        EXPECT_EQ(options.transparent, c.transparent) << c.args[1];
    }
}

// The refusals include a transparent .mp4, --mic with a render, and --seconds without --render. A
// length of 86401, zero, negative, NaN or with a unit is refused too.
TEST(Options, BadRendersAreUsageErrors) {
    struct Case {
        std::vector<const char *> args;
        const char *reason;
    } cases[] = {
        {{"--render", "out.avi"}, ".mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mov"},
        {{"--render", "out.mp4", "--background", "transparent"}, "H.264 has no alpha"},
        {{"--render", "out.mov", "--mic"}, "--mic does not go with --render"},
        {{"--seconds", "3"}, "--seconds sets the length of a render"},
        {{"--render", "out.mp4", "--seconds", "0"}, "--seconds takes"},
        {{"--render", "out.mp4", "--seconds", "-1"}, "--seconds takes"},
        {{"--render", "out.mp4", "--seconds", "86401"}, "--seconds takes"},
        {{"--render", "out.mp4", "--seconds", "nan"}, "--seconds takes"},
        {{"--render", "out.mp4", "--seconds", "2s"}, "--seconds takes"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 2) << c.reason;
        EXPECT_EQ(p.err.rfind("figure: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
    }
}
#else
TEST(Options, RenderIsNotInThisBuild) {
    Parsed p = parse({"--render", "out.mp4"});
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.err.rfind("figure: --render is not in this build: ", 0), 0u) << p.err;
    // The first newline must be the last byte, so the refusal is exactly one line.
    EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line, what to install: " << p.err;
}
#endif

// Every refusal is one readable line: what the user typed is quoted by its first 60 characters.
TEST_F(Settings, RefusalsQuoteAShortPrefix) {
    // Each case gives a command-line word or a settings line, and the quote expected in the
    // refusal. What the user typed is cut to 60 characters: "--" plus 58 x's is 60, and the long
    // number and long line are cut at 60 too.
    std::string longname(3000, 'x'), longnumber(3000, '7'), longline(60000, 'y');
    struct Case {
        std::string word, line, quoted; // on the command line, or a line of the file
    } cases[] = {
        {"--" + longname, "", "--" + longname.substr(0, 58)},
        {"--threshold=" + longnumber, "", longnumber.substr(0, 60)},
        {"", longline, longline.substr(0, 60)},
        {"", "threshold = " + longnumber, longnumber.substr(0, 60)},
        {"", "threshold = 1\r2", "1\\x0D2"}, // a control character cannot break the line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.substr(0, 20) + c.line.substr(0, 20));
        std::filesystem::remove(usual);
        if (!c.line.empty()) write(usual, c.line + "\n");
        Parsed p = c.word.empty() ? parse({}) : parse({c.word.c_str()});
        EXPECT_EQ(p.status, 2);
        std::string first = p.err.substr(0, p.err.find('\n'));
        EXPECT_LT(first.size(), 200u) << first;
        EXPECT_EQ(first.find('\r'), std::string::npos) << first;
        // A quote 60 characters long was cut, so it must end with "…'". The "\r" case quotes
        // "1\x0D2", six characters, and must close with "'" at once.
        bool cut = c.quoted.size() >= 60;
        EXPECT_NE(first.find(c.quoted + (cut ? "\u2026'" : "'")), std::string::npos) << first;
    }
}

// A settings file is read up to 64 KiB: an endless or huge one is refused, not swallowed.
TEST_F(Settings, LargeFilesAreRefused) {
    // 65531 '#' plus "\nmute" is 65536 bytes, the most that is read. The one more "\n" below makes
    // 65537 and is refused with status 2, on a line that starts with the path rather than "figure:
    // ".
    std::string full = std::string(64 * 1024 - 5, '#') + "\nmute"; // 64 KiB exactly
    write(usual, full);
    Parsed p = parse({});
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_TRUE(options.mute);
    write(usual, full + "\n");
    p = parse({"--config", usual.c_str()});
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.err, usual + ": larger than 64 KiB: a settings file holds a few lines of "
                             "options\n");
    // An endless device is not a file: it is not read at all.
    p = parse({"--config", "/dev/zero"});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "figure: cannot read the settings file /dev/zero: a device, not a file\n");
    // Nor is it saved over: it is refused before.
    p = parse({"--save", "--mute"});
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(read(usual), full + "\n");
}

// A NUL byte makes the line a bad one; it does not end it early.
TEST_F(Settings, NulByteIsABadLine) {
    for (std::string line : {std::string("threshold = 300\0junk", 20), std::string("mute\0", 5),
                             std::string("\0mute", 5)}) {
        write(usual, "# first\n" + line + "\n");
        Parsed p = parse({});
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err, usual + ":2: a NUL byte in the line\n");
    }
}

// figure-render takes the same options; a lone word is the video it writes.
class RenderProgram : public Settings {
  protected:
    // renderprogram is the global that makes parseoptions act as figure-render. TearDown clears it
    // before the base TearDown, so later tests parse as the window program.
    void SetUp() override {
        Settings::SetUp();
        renderprogram = true;
    }
    void TearDown() override {
        renderprogram = false;
        Settings::TearDown();
    }
};

// A lone word with a video extension is the render, and a .wav word is the voice, in either order.
// A build without the renderer refuses each of these with status 2.
TEST_F(RenderProgram, LoneWordIsTheVideo) {
    struct Case {
        std::vector<const char *> args;
        const char *render, *voice;
    } cases[] = {
        {{"out.mp4"}, "out.mp4", nullptr},
        {{"out.webm", "--seconds", "2"}, "out.webm", nullptr},
        {{"--render", "out.mov"}, "out.mov", nullptr},
        {{"--voice", "a.wav", "out.mp4"}, "out.mp4", "a.wav"},
        {{"a.wav", "out.mp4"}, "out.mp4", "a.wav"},
        {{"out.mp4", "a.wav"}, "out.mp4", "a.wav"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        SCOPED_TRACE(c.args[0]);
#ifdef FIGURE_RENDER
        EXPECT_EQ(p.status, -1) << p.err;
        EXPECT_STREQ(options.render, c.render);
        EXPECT_STREQ(options.voice, c.voice);
#else
        EXPECT_EQ(p.status, 2);
#endif
    }
}

// figure-render refuses with no video given, even when there are other options. Its refusals carry
// its own usage line and help hint, and its version text includes the licence.
TEST_F(RenderProgram, RefusesWithItsOwnUsage) {
    struct Case {
        std::vector<const char *> args;
        const char *reason;
    } cases[] = {
        {{}, "figure-render writes a video file"},
        {{"--mute"}, "figure-render writes a video file"},
        {{"out.mp4", "out.webm"}, "unexpected argument 'out.webm'"},
        {{"-x"}, "unexpected argument '-x'"},
#ifdef FIGURE_RENDER
        {{"out.avi"}, "or .mov (ProRes 4444 and PCM) files, not 'out.avi'"},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err.rfind("figure: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("\nUsage: figure-render FILE "), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("Try 'figure-render --help'"), std::string::npos) << p.err;
    }
    Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("figure-render " FIGURE_VERSION "\n", 0), 0u);
    EXPECT_NE(version.out.find("GNU General Public License"), std::string::npos);
    Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: figure-render FILE ", 0), 0u) << help.out;
}

#ifdef FIGURE_RENDER
// The window program hands a render over with the same words: only figure-render saves them, so
// a render that cannot start (no figure-render) saves nothing, and nothing is saved twice.
TEST_F(Settings, OnlyTheRendererSavesARendersSettings) {
    // The window program passes a render on without saving, with status -1 and nothing on err.
    // Only with renderprogram set does the same command line write the file.
    std::vector<const char *> args = {"--save", "--threshold", "300", "--render", "out.mp4"};
    Parsed p = parse(args);
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_FALSE(std::filesystem::exists(usual));
    renderprogram = true;
    p = parse(args);
    renderprogram = false;
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(read(usual), "threshold = 300\n");
}
#endif

} // namespace

// The mouth: the open rectangle unless asked; spoken text takes the shapes unless --mouth open.
TEST(Options, MouthShapes) {
    // speechmissing gives the reason speech is unavailable; when it gives one, the test is skipped
    // with that reason.
    if (speechmissing()) GTEST_SKIP() << speechmissing();
    // shapes is off by default and turned on by --say or --mouth shapes. --mouth open keeps it off
    // even with --say, wherever it stands in the arguments.
    const struct {
        std::vector<const char *> args;
        bool shapes;
    } cases[] = {
        {{}, false},
        {{"--mouth", "shapes"}, true},
        {{"--mouth=open"}, false},
        {{"--say", "hello"}, true},
        {{"--say", "hello", "--mouth", "open"}, false},
        {{"--mouth", "open", "--cues", "--say", "hello"}, false},
    };
    for (const auto &c : cases) {
        Parsed p = parse(c.args);
        ASSERT_EQ(p.status, -1) << p.err;
        // The last argument labels a failure; the case with no arguments uses an empty label.
        EXPECT_EQ(options.shapes, c.shapes) << (c.args.empty() ? "" : c.args.back());
    }
}
