// Where the window program finds figure-render: beside it, else in ../libexec/.
#include "launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Launch, FindsTheRendererBesideTheProgram) {
    namespace fs = std::filesystem;
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array rather than a
    // string literal.
    char templ[] = "/tmp/launchXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string root = templ;
    auto program = [&](const std::string &path, bool executable) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        // Executable files get owner_all; the rest get owner_read only, so they exist but cannot
        // be run.
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
    };
    std::string bin = root + "/bin/";
    fs::create_directories(bin); // where the program lies
    EXPECT_EQ(findrenderer(bin.c_str()), "") << "none there";
    EXPECT_EQ(findrenderer(nullptr), "");
    program(root + "/libexec/figure/figure-render", true);
    // With only libexec/figure/figure-render present, the result is that path, relative to the
    // given directory.
    EXPECT_EQ(findrenderer(bin.c_str()), bin + "../libexec/figure/figure-render");
    program(root + "/libexec/figure-render", true);
    // When both exist, ../libexec/figure-render is returned rather than
    // ../libexec/figure/figure-render.
    EXPECT_EQ(findrenderer(bin.c_str()), bin + "../libexec/figure-render");
    program(bin + "figure-render", false); // not a program: passed over
    EXPECT_EQ(findrenderer(bin.c_str()), bin + "../libexec/figure-render");
    program(bin + "figure-render", true);
    // An executable renderer beside the program is returned ahead of both libexec paths.
    EXPECT_EQ(findrenderer(bin.c_str()), bin + "figure-render");
    fs::remove_all(root);
}

} // namespace
