// Saving the settings file: it stays the file it was (a link, its permissions, its kind), and a
// save is whole even when two programs save at once; what changed is decided by the text.
#include "options.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

class Saving : public testing::Test {
  protected:
    std::string dir, conf;
    void SetUp() override {
        char templ[] = "/tmp/savingXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        conf = dir + "/figure.conf";
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const std::string &path) {
        std::stringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }
    mode_t mode(const std::string &path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // The files beside the settings file other than those named: no temporary left behind.
    std::vector<std::string> others(std::vector<std::string> known) {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
        }
        return found;
    }
    bool save(const std::string &path, const std::vector<Setting> &given, std::string &error) {
        return savesettings(path, given, error);
    }
};

const std::vector<Setting> MUTE = {{"mute", "", false, 0}};

TEST_F(Saving, KeepsTheFilesPermissions) {
    std::string error;
    write(conf, "control-token = s3cret\n");
    chmod(conf.c_str(), 0600);
    ASSERT_TRUE(save(conf, MUTE, error)) << error;
    EXPECT_EQ(read(conf), "control-token = s3cret\nmute\n");
    EXPECT_EQ(mode(conf), 0600u);
    write(conf, "");
    chmod(conf.c_str(), 0640);
    ASSERT_TRUE(save(conf, MUTE, error)) << error;
    EXPECT_EQ(mode(conf), 0640u);
    // A new file with a token is its owner's only; one without takes the usual permissions.
    fs::remove(conf);
    mode_t mask = umask(022);
    ASSERT_TRUE(save(conf, {{"control-token", "new", true, 0}}, error)) << error;
    EXPECT_EQ(mode(conf), 0600u);
    fs::remove(conf);
    ASSERT_TRUE(save(conf, MUTE, error)) << error;
    EXPECT_EQ(mode(conf), 0644u);
    umask(mask);
    EXPECT_EQ(others({"figure.conf"}), std::vector<std::string>{});
}

// A dotfiles setup: the file is a link into another folder. The link stays, its target changes.
TEST_F(Saving, WritesThroughALinkToItsTarget) {
    fs::create_directory(dir + "/dotfiles");
    std::string target = dir + "/dotfiles/figure.conf";
    write(target, "# mine\n");
    chmod(target.c_str(), 0600);
    fs::create_symlink("dotfiles/figure.conf", conf); // relative, as such links often are
    std::string error;
    ASSERT_TRUE(save(conf, MUTE, error)) << error;
    EXPECT_TRUE(fs::is_symlink(conf));
    EXPECT_EQ(read(target), "# mine\nmute\n");
    EXPECT_EQ(mode(target), 0600u);
    // A link whose target does not exist yet makes it.
    fs::remove(target);
    ASSERT_TRUE(save(conf, MUTE, error)) << error;
    EXPECT_TRUE(fs::is_symlink(conf));
    EXPECT_EQ(read(target), "mute\n");
    // A loop is refused.
    fs::remove(conf);
    fs::create_symlink("figure.conf", conf);
    EXPECT_FALSE(save(conf, MUTE, error));
    EXPECT_EQ(others({"figure.conf", "dotfiles"}), std::vector<std::string>{});
}

TEST_F(Saving, RefusesWhatIsNotARegularFile) {
    std::string fifo = dir + "/fifo.conf";
    mkfifo(fifo.c_str(), 0600);
    std::string error;
    EXPECT_FALSE(save(fifo, MUTE, error)); // and does not wait for a writer
    EXPECT_EQ(error, "a named pipe (FIFO), not a file");
    EXPECT_FALSE(save(dir, MUTE, error));
    EXPECT_EQ(error, "a folder, not a file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(others({"fifo.conf"}), std::vector<std::string>{});
}

// The old temporary name, FILE.new, may hold a link planted by someone else: it is not followed.
TEST_F(Saving, APlantedTemporaryIsNotFollowed) {
    std::string victim = dir + "/victim";
    write(victim, "untouched\n");
    fs::create_symlink(victim, conf + ".new");
    std::string error;
    ASSERT_TRUE(save(conf, MUTE, error)) << error;
    EXPECT_EQ(read(victim), "untouched\n");
    EXPECT_EQ(read(conf), "mute\n");
}

// Two programs saving at once each write a temporary of their own: the file is always one
// complete version or the other, and neither save fails.
TEST_F(Saving, TwoSavesAtOnceLeaveOneWholeFile) {
    std::string a(4000, 'a'), b(6000, 'b');
    for (int round = 0; round < 50; round++) {
        bool oka = false, okb = false;
        std::string errora, errorb;
        std::thread one([&] { oka = save(conf, {{"voice", a, true, 0}}, errora); });
        std::thread two([&] { okb = save(conf, {{"resources", b, true, 0}}, errorb); });
        one.join();
        two.join();
        EXPECT_TRUE(oka) << errora;
        EXPECT_TRUE(okb) << errorb;
        std::string text = read(conf);
        // Each save reads the file first: either may have seen the other's line.
        EXPECT_TRUE(text == "voice = " + a + "\n" || text == "resources = " + b + "\n" ||
                    text == "voice = " + a + "\nresources = " + b + "\n" ||
                    text == "resources = " + b + "\nvoice = " + a + "\n")
            << text.substr(0, 40);
        fs::remove(conf);
    }
    EXPECT_EQ(others({}), std::vector<std::string>{});
}

// "Unchanged" is decided by the text: a dropped clip's name written into the same buffer (a
// second drop of a path as long) is a change, and is saved.
TEST_F(Saving, ATextChangedInPlaceIsSaved) {
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::string usual = dir + "/figure/figure.conf";
    char name[] = "figure";
    char *argv[] = {name, nullptr};
    FILE *sink = tmpfile();
    ASSERT_EQ(parseoptions(1, argv, sink, sink), -1);
    std::string dropped = "/clips/one.wav";
    options.voice = dropped.c_str();
    std::string path, error;
    ASSERT_TRUE(savechanges(path, error)) << error;
    EXPECT_EQ(read(usual), "voice = /clips/one.wav\n");
    dropped.replace(0, dropped.size(), "/clips/two.wav"); // same length: same buffer
    ASSERT_EQ((const void *)options.voice, (const void *)dropped.c_str());
    ASSERT_TRUE(savechanges(path, error)) << error;
    EXPECT_EQ(read(usual), "voice = /clips/two.wav\n");
    // A longer one moves the text to a new buffer; the old one is freed and never read.
    dropped = std::string(200, 'x') + ".wav";
    options.voice = dropped.c_str();
    ASSERT_TRUE(savechanges(path, error)) << error;
    EXPECT_EQ(read(usual), "voice = " + dropped + "\n");
    options = Options{};
    fclose(sink);
    unsetenv("XDG_CONFIG_HOME");
}
