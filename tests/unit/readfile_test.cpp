// Reading a file whole: what is refused, and why, without ever waiting; quoting in refusals.
#include "fail.h"
#include "readfile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

class ReadFile : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char templ[] = "/tmp/readfileXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
};

// Each kind of path: what comes back, and the reason. A FIFO without a writer would block an
// open or a read for ever: the test then runs into its timeout.
TEST_F(ReadFile, OnlyRegularFilesUnderTheCap) {
    struct Case {
        const char *what;
        std::function<std::string()> make; // the path
        long long limit;
        Reading reading;
        std::string bytes, error;
    } cases[] = {
        {"a file", [&] { return file("a.txt", "hello"); }, 5, READ, "hello", ""},
        {"an empty file", [&] { return file("e.txt", ""); }, 5, READ, "", ""},
        {"one byte over the cap", [&] { return file("b.txt", "hello!"); }, 5, TOOLARGE, "",
         "larger than 5 bytes"},
        {"a folder", [&] { return dir; }, 1 << 20, UNREADABLE, "", "a folder, not a file"},
        {"a folder named like an image",
         [&] {
             fs::create_directory(dir + "/head.png");
             return dir + "/head.png";
         },
         1 << 20, UNREADABLE, "", "a folder, not a file"},
        {"a FIFO",
         [&] {
             mkfifo((dir + "/fifo.wav").c_str(), 0600);
             return dir + "/fifo.wav";
         },
         1 << 20, UNREADABLE, "", "a named pipe (FIFO), not a file"},
        {"a socket",
         [&] {
             std::string path = dir + "/socket";
             int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             bind(s, (sockaddr *)&address, sizeof address);
             close(s);
             return path;
         },
         1 << 20, UNREADABLE, "", "a socket, not a file"},
        {"an endless device", [] { return std::string("/dev/zero"); }, 1 << 20, UNREADABLE, "",
         "a device, not a file"},
        {"a link to a device",
         [&] {
             fs::create_symlink("/dev/zero", dir + "/head.png");
             return dir + "/head.png";
         },
         1 << 20, UNREADABLE, "", "a device, not a file"},
        {"a link to a file",
         [&] {
             fs::create_symlink(file("t.txt", "target"), dir + "/link.txt");
             return dir + "/link.txt";
         },
         1 << 20, READ, "target", ""},
        {"nothing", [&] { return dir + "/none.wav"; }, 1 << 20, NOFILE, "",
         "No such file or directory"},
        {"under a file", [&] { return file("f", "x") + "/inside"; }, 1 << 20, NOFILE, "",
         "Not a directory"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.make(), bytes = "left over", error;
        EXPECT_EQ(readfile(path.c_str(), c.limit, bytes, error), c.reading) << error;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(error, c.error);
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

TEST(FileCaps, SaidInTheirUnits) {
    EXPECT_EQ(sizetext(SETTINGSLIMIT), "64 KiB");
    EXPECT_EQ(sizetext(SCRIPTLIMIT), "1 MiB");
    EXPECT_EQ(sizetext(1000), "1000 bytes");
}

// A refusal quotes at most 60 characters of what it repeats, and shows a control character by
// its code: it neither breaks the line nor drives the terminal.
TEST(Quote, ShortAndVisible) {
    std::string sixty(60, 'x');
    struct Case {
        std::string text, quoted;
    } cases[] = {
        {"plain.wav", "plain.wav"},
        {sixty, sixty},
        {sixty + "y", sixty + "\u2026"},
        {std::string(10 << 20, 'z'), std::string(60, 'z') + "\u2026"},
        {"x\x1b[31mred", "x\\x1B[31mred"},
        {"a\r\nb\tc\x7f", "a\\x0D\\x0Ab\\x09c\\x7F"},
        {"\u00e9t\u00e9", "\u00e9t\u00e9"}, // UTF-8 letters stay, one character each
        {"\xc2\x9b"
         "31m",
         "\\x9B31m"}, // a C1 control in UTF-8
        {std::string(59, 'a') + "\x1b\x1b", std::string(59, 'a') + "\\x1B\u2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(quote(c.text.c_str()), c.quoted);
    }
}
