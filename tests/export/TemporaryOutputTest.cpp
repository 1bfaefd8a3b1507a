// Outputs take their names only when whole, and nothing of a writer outlives it: an unnamed file
// goes with its process; a hidden one (where there are no unnamed files) goes with the next job
// into its folder, unless its writer still lives.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "JobTestSupport.h"
#include "export/CExpCodecPages.h"
#include "export/TemporaryOutput.h"
#include "support/MediaProbe.h"

namespace {

using namespace jobtest;
using exporter::TemporaryOutput;

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Both kinds of temporary: unnamed, and hidden as on a file system without unnamed files.
class TemporaryOutputKinds : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { exporter::allowUnnamedTemporaries(GetParam()); }
    void TearDown() override { exporter::allowUnnamedTemporaries(true); }
    TempDir dir;
    const std::string folder = dir.path().string();
};

TEST_P(TemporaryOutputKinds, AFileAppearsOnlyWholeAndNeverReplacesUnasked) {
    const mode_t previous = umask(027);
    {
        TemporaryOutput output;
        std::string error;
        ASSERT_TRUE(output.create(folder, ".mp3", error)) << error;
        EXPECT_EQ(output.isUnnamed(), GetParam());
        write(output.path(), "whole");
        // Nothing under a real name while it is written; hidden, if anything.
        for (const std::string& name : namesIn(folder)) EXPECT_EQ(name.rfind(".rezevud-", 0), 0u);
        EXPECT_EQ(namesIn(folder).size(), GetParam() ? 0u : 1u);

        write(folder + "/taken.mp3", "old");
        EXPECT_EQ(output.commit(folder + "/taken.mp3", false), EEXIST);
        EXPECT_EQ(readAll(folder + "/taken.mp3"), "old");
        EXPECT_EQ(output.commit(folder + "/taken.mp3", true), 0);
        EXPECT_EQ(readAll(folder + "/taken.mp3"), "whole");
        EXPECT_TRUE(output.path().empty());
    }
    {
        TemporaryOutput output;
        std::string error;
        ASSERT_TRUE(output.create(folder, ".mp3", error)) << error;
        write(output.path(), "new");
        EXPECT_EQ(output.commit(folder + "/new.mp3", false), 0);
    }
    umask(previous);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"taken.mp3", "new.mp3"}));
    EXPECT_EQ(fs::status(folder + "/new.mp3").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_P(TemporaryOutputKinds, AnUncommittedFileGoesAndAMissingFolderIsAnError) {
    {
        TemporaryOutput output;
        std::string error;
        ASSERT_TRUE(output.create(folder, ".flac", error)) << error;
        write(output.path(), "partial");
    }
    EXPECT_TRUE(fs::is_empty(folder));

    TemporaryOutput output;
    std::string error;
    EXPECT_FALSE(output.create(folder + "/gone", ".flac", error));
    EXPECT_EQ(error, std::strerror(ENOENT));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryOutputKinds, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unnamed" : "Hidden";
                         });

// A process that writes a hidden temporary into `folder` and waits there until it is killed.
// Returns once the file holds data.
pid_t startHiddenWriter(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        exporter::allowUnnamedTemporaries(false);
        TemporaryOutput output;
        std::string error;
        if (!output.create(folder, ".ogg", error)) _exit(1);
        write(output.path(), "half an album");
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char byte = 0;
    ::close(ready[1]);
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return started ? child : -1;
}

TEST(StaleTemporaries, OnlyThoseWhoseWriterIsGoneAreRemoved) {
    TempDir dir;
    const std::string folder = dir.path().string();
    const pid_t live = startHiddenWriter(folder);
    const pid_t killed = startHiddenWriter(folder);
    ASSERT_GT(live, 0);
    ASSERT_GT(killed, 0);
    ASSERT_EQ(namesIn(folder).size(), 2u);
    ::kill(killed, SIGKILL);
    ASSERT_EQ(waitpid(killed, nullptr, 0), killed);
    // Names that are not ours stay, even when they look alike.
    for (const char* name :
         {".rezevud-notes.txt", "rezevud-ABCDEFGH.mp3", ".rezevud-ABCDEFG.mp3", "Song.mp3"})
        write(folder + "/" + name, "mine");
    const std::set<std::string> others = {".rezevud-notes.txt", "rezevud-ABCDEFGH.mp3",
                                          ".rezevud-ABCDEFG.mp3", "Song.mp3"};
    std::set<std::string> before = namesIn(folder);

    exporter::removeStaleTemporaries(folder);
    std::set<std::string> after = namesIn(folder);
    EXPECT_EQ(after.size(), before.size() - 1);  // the killed writer's only
    for (const std::string& name : others) EXPECT_TRUE(after.count(name)) << name;

    ::kill(live, SIGKILL);
    ASSERT_EQ(waitpid(live, nullptr, 0), live);
    // Another user's file is not ours to remove, whatever its name.
    if (geteuid() == 0) {
        const pid_t foreign = startHiddenWriter(folder);
        ASSERT_GT(foreign, 0);
        ::kill(foreign, SIGKILL);
        waitpid(foreign, nullptr, 0);
        for (const std::string& name : namesIn(folder)) {
            if (!others.count(name) && !after.count(name))
                ASSERT_EQ(::chown((folder + "/" + name).c_str(), 65534, 65534), 0);
        }
    }
    exporter::removeStaleTemporaries(folder);
    after = namesIn(folder);
    for (const std::string& name : others) EXPECT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.size(), others.size() + (geteuid() == 0 ? 1u : 0u));
}

// The next job into a folder clears what a killed writer left there, and only that.
TEST_F(JobTest, AJobClearsStaleTemporariesFromItsFolders) {
    const std::string wav = tone("in.wav", 0.5);
    const std::string album = out + "/A/B";
    fs::create_directories(album);
    const pid_t killed = startHiddenWriter(album);
    const pid_t live = startHiddenWriter(album);
    ASSERT_GT(killed, 0);
    ASSERT_GT(live, 0);
    ::kill(killed, SIGKILL);
    ASSERT_EQ(waitpid(killed, nullptr, 0), killed);

    auto job = runner(exporter::kWav, exporter::kHigh);
    ASSERT_TRUE(job->start(exporter::RowList({row("", "A", "Song", "B", wav)}), nullptr));
    runToEnd(*job);
    EXPECT_EQ(job->converted(), 1);
    std::set<std::string> left = namesIn(album);
    EXPECT_EQ(left.size(), 2u);  // the song and the live writer's file
    EXPECT_TRUE(left.count("Song.wav"));

    ::kill(live, SIGKILL);
    ASSERT_EQ(waitpid(live, nullptr, 0), live);
}

}  // namespace
