#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "cd/CDRipperImpl.h"
#include "cd/DiscImageFixture.h"
#include "core/UserPrompt.h"
#include "media/TrackPath.h"
#include "support/TempDir.h"

namespace {

class RecordingPrompt : public core::UserPrompt {
public:
    void message(const std::string& text, const std::string&, Icon) override {
        std::lock_guard guard(lock);
        messages.push_back(text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::mutex lock;
    std::vector<std::string> messages;
};

class CDRipperImplTest : public testing::Test {
protected:
    void SetUp() override {
        image = cdtest::makeDiscImage(dir.path().string(), {{150}, {40}, {1}, {2}});
    }
    testing_support::TempDir dir;
    cdtest::DiscImage image;
};

TEST_F(CDRipperImplTest, HeaderThenAudioAcrossTheBoundary) {
    cd::CDRipperImpl s;
    ASSERT_EQ(s.openTrack(media::trackPath(image.cue, 2)), 0);
    EXPECT_EQ(s.trackIndex(), 2);
    EXPECT_EQ(s.dataSize(), 39 * 2352);
    EXPECT_EQ(s.startSector(), 150);

    unsigned char head[46];
    ASSERT_EQ(s.read(head, 46), 46);
    EXPECT_EQ(std::memcmp(head, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(head + 8, "CDA_", 4), 0);
    EXPECT_EQ(std::memcmp(head + 12, s.details().streamHeader.data() + 12, 34), 0);

    ASSERT_EQ(s.seek(40, 0), 40);
    unsigned char ten[10];
    ASSERT_EQ(s.read(ten, 10), 10);
    EXPECT_EQ(std::memcmp(ten, head + 40, 6), 0);
    auto expected = image.audio(2, 0, 4);
    EXPECT_EQ(std::memcmp(ten + 6, expected.data(), 4), 0);
    EXPECT_EQ(s.position(), 50);
}

TEST_F(CDRipperImplTest, UnalignedReadsContinueExactly) {
    cd::CDRipperImpl s;
    ASSERT_EQ(s.openTrack(media::trackPath(image.cue, 1)), 0);
    std::vector<unsigned char> all;
    std::vector<unsigned char> chunk(32768);
    for (int n; (n = s.read(chunk.data(), 32768)) > 0;)
        all.insert(all.end(), chunk.begin(), chunk.begin() + n);
    ASSERT_EQ(all.size(), 46u + 149 * 2352);
    auto expected = image.audio(1, 0, 149 * 2352);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), all.begin() + 46));
    EXPECT_EQ(s.read(chunk.data(), 10), 0);
}

TEST_F(CDRipperImplTest, SeekRules) {
    cd::CDRipperImpl s;
    ASSERT_EQ(s.openTrack(media::trackPath(image.cue, 2)), 0);
    std::int64_t end = 39 * 2352 + 46;
    EXPECT_EQ(s.seek(0, 2), end);
    EXPECT_EQ(s.seek(end + 1, 0), -1);
    EXPECT_EQ(s.position(), end);
    EXPECT_EQ(s.seek(-10, 1), end - 10);
    EXPECT_EQ(s.seek(-1, 0), -1);
    EXPECT_EQ(s.seek(0, 3), -1);
    EXPECT_EQ(s.seek(-end - 1, 2), -1);
    EXPECT_EQ(s.seek(INT64_MAX, 1), -1);
    EXPECT_EQ(s.seek(INT64_MIN, 2), -1);
    EXPECT_EQ(s.position(), end - 10);
    ASSERT_EQ(s.seek(46 + 2352 * 5 + 7, 0), 46 + 2352 * 5 + 7);
    unsigned char b[3];
    ASSERT_EQ(s.read(b, 3), 3);
    auto expected = image.audio(2, 2352 * 5 + 7, 3);
    EXPECT_EQ(std::memcmp(b, expected.data(), 3), 0);
    EXPECT_EQ(s.write(b, 3), -1);
}

TEST_F(CDRipperImplTest, OneSectorTrackIsHeaderOnly) {
    cd::CDRipperImpl s;
    ASSERT_EQ(s.openTrack(media::trackPath(image.cue, 3)), 0);
    EXPECT_EQ(s.dataSize(), 0);
    unsigned char buf[100];
    EXPECT_EQ(s.read(buf, 100), 46);
    EXPECT_EQ(s.read(buf, 100), 0);
}

TEST_F(CDRipperImplTest, BadNamesAndDrivesFailToOpen) {
    for (std::string name : {image.cue + "/Track.cda", image.cue + "/Track05.cda",
                             dir.file("gone.cue") + "/Track01.cda", image.cue + "/Track00.cda"}) {
        cd::CDRipperImpl s;
        EXPECT_EQ(s.openTrack(name), -1) << name;
        EXPECT_FALSE(s.isOpen()) << name;
    }
    testing_support::TempDir other;
    auto mixed = cdtest::makeDiscImage(other.path().string(), {{60, "MODE1/2352"}, {100}});
    cd::CDRipperImpl data;
    EXPECT_EQ(data.openTrack(media::trackPath(mixed.cue, 1)), -1);
    EXPECT_EQ(data.openTrack(media::trackPath(mixed.cue, 2)), 0);
}

TEST_F(CDRipperImplTest, FailedSectorReadIsToldThroughThePromptAndFails) {
    RecordingPrompt prompt;
    auto* previous = core::setPrompt(&prompt);
    cd::CDRipperImpl s;
    ASSERT_EQ(s.openTrack(media::trackPath(image.cue, 2)), 0);
    // The image shrinks under the reader, like a scratched disc.
    ASSERT_EQ(truncate(image.bin.c_str(), 2352 * 152), 0);
    std::vector<unsigned char> buf(32768);
    EXPECT_EQ(s.read(buf.data(), 46 + 2352), 46 + 2352);
    EXPECT_EQ(s.read(buf.data(), 4 * 2352), -1);
    core::setPrompt(previous);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].rfind("Error reading CD ROM sector 151:\nError Code ", 0), 0u)
        << prompt.messages[0];
    EXPECT_NE(prompt.messages[0].find("Description: "), std::string::npos);
}

}  // namespace
