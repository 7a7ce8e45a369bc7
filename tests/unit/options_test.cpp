// The command line: which arguments start the program, which end it and with what status.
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
         {"--resources DIR", "--voice FILE", "--mute", "--help", "--version", "Escape", "Space",
          "F ", "N, M", "left button", "right button", "middle button"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "figure " FIGURE_VERSION "\n");
}

} // namespace
