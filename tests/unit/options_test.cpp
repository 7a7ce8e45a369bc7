// The command line: which arguments start the program, which end it and with what status, and
// the values the microphone and background options accept.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Parsed {
    int status;
    std::string out, err;
};

Parsed parse(std::vector<const char *> args) {
    args.insert(args.begin(), "figure");
    FILE *out = tmpfile(), *err = tmpfile();
    int status = parseoptions((int)args.size(), const_cast<char **>(args.data()), out, err);
    auto text = [](FILE *f) {
        std::string s(ftell(f), '\0');
        rewind(f);
        s.resize(fread(&s[0], 1, s.size(), f));
        fclose(f);
        return s;
    };
    return {status, text(out), text(err)};
}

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
        EXPECT_EQ(p.status, -1);
        EXPECT_EQ(p.out + p.err, "");
        EXPECT_STREQ(options.resources, c.resources);
        EXPECT_STREQ(options.voice, c.voice);
        EXPECT_EQ(options.mute, c.mute);
    }
}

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
        EXPECT_EQ(p.err.rfind(std::string("figure: ") + c.reason + "\nUsage: figure ", 0), 0u)
            << p.err;
    }
}

TEST(Options, HelpAndVersionEndWithStatus0) {
    Parsed help = parse({"--mute", "--help", "--bogus"}); // help answers before later errors
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char *word :
         {"--resources DIR", "--voice FILE", "--mute", "--mic", "--mic-device NAME",
          "--list-devices", "--sensitivity X", "--threshold N", "--background RRGGBB", "--help",
          "--version", "Escape", "Space", "F ", "N, M", "left button", "right button",
          "middle button"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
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
        SCOPED_TRACE(c.args[0]);
        ASSERT_EQ(parse(c.args).status, -1);
        EXPECT_FLOAT_EQ(options.sensitivity, c.sensitivity);
        EXPECT_EQ(options.threshold, c.threshold);
        EXPECT_EQ(options.background, c.background);
    }
}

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

} // namespace
