#include <discid/discid.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>

#include "cd/CDDrives.h"
#include "cd/CueSheet.h"
#include "cd/DiscImageFixture.h"
#include "cd/MediaChangeWatch.h"
#include "cd/Toc.h"
#include "media/DriveChangeFlags.h"
#include "support/TempDir.h"

namespace {

using cdtest::ImageTrack;

std::vector<ImageTrack> mixedDisc() {
    return {{150, "AUDIO", "DCP PRE"},
            {100, "AUDIO", "4CH", 30},
            {80, "AUDIO"},
            {60, "MODE1/2352", "DCP"}};
}

TEST(CueSheet, TocFollowsTheSheet) {
    testing_support::TempDir dir;
    auto image = cdtest::makeDiscImage(dir.path().string(), mixedDisc());
    cd::CueSheet sheet;
    std::string error;
    ASSERT_TRUE(cd::loadCueSheet(image.cue, sheet, error)) << error;
    cd::Toc toc = sheet.toc();
    ASSERT_TRUE(toc.isValid());
    EXPECT_EQ(toc.first, 1);
    EXPECT_EQ(toc.last, 4);
    EXPECT_EQ(toc.offsets[1], 150);
    EXPECT_EQ(toc.offsets[2], 150 + 150 + 30);  // INDEX 01 after a stored 30-sector pregap
    EXPECT_EQ(toc.offsets[3], 150 + 250);
    EXPECT_EQ(toc.offsets[4], 150 + 330);
    EXPECT_EQ(toc.offsets[0], 150 + 390);
    EXPECT_EQ(toc.control[1], cd::kControlCopyPermitted | cd::kControlPreEmphasis);
    EXPECT_EQ(toc.control[2], cd::kControlFourChannel);
    EXPECT_EQ(toc.control[3], 0);
    EXPECT_EQ(toc.control[4], cd::kControlData | cd::kControlCopyPermitted);
    EXPECT_TRUE(toc.isData(4));
    EXPECT_FALSE(toc.isData(3));
}

TEST(CueSheet, PregapAndPostgapAreUnstoredSilence) {
    testing_support::TempDir dir;
    auto image = cdtest::makeDiscImage(dir.path().string(), {{100}, {100}});
    std::ofstream(image.cue) << "FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                " POSTGAP 00:00:05\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n"
                                "  INDEX 01 00:01:25\n";
    cd::CueSheet sheet;
    std::string error;
    ASSERT_TRUE(cd::loadCueSheet(image.cue, sheet, error)) << error;
    cd::Toc toc = sheet.toc();
    EXPECT_EQ(toc.offsets[2], 150 + 100 + 5 + 150);
    EXPECT_EQ(toc.offsets[0], 150 + 100 + 5 + 150 + 100);
}

TEST(CueSheet, FileNamesFromOtherSystemsAreFound) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    auto image = cdtest::makeDiscImage((dir.path() / "sub").string(), {{40}});
    for (const char* name : {"sub\\disc.bin", "sub/DISC.Bin", "./sub/disc.bin"}) {
        std::ofstream(dir.file("disc.cue"))
            << "FILE \"" << name << "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
        cd::CueSheet sheet;
        std::string error;
        EXPECT_TRUE(cd::loadCueSheet(dir.file("disc.cue"), sheet, error)) << name << ": " << error;
    }
}

TEST(CueSheet, BadSheetsAreRefusedWithAReason) {
    struct Case {
        const char* name;
        const char* sheet;
    } cases[] = {
        {"no tracks", "FILE \"disc.bin\" BINARY\n"},
        {"track before file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"missing index 01", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"},
        {"numbers out of order",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n"
         "INDEX 01 00:00:10\n"},
        {"index past the file",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 10:00:00\n"},
        {"index going back",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:20\n"
         "TRACK 02 AUDIO\nINDEX 01 00:00:10\n"},
        {"bad time", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n"},
        {"frames out of range", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n"},
        {"unknown mode", "FILE \"disc.bin\" BINARY\nTRACK 01 VIDEO\nINDEX 01 00:00:00\n"},
        {"wave file", "FILE \"disc.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"missing bin", "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"track 100", "FILE \"disc.bin\" BINARY\nTRACK 100 AUDIO\nINDEX 01 00:00:00\n"},
    };
    testing_support::TempDir dir;
    auto image = cdtest::makeDiscImage(dir.path().string(), {{40}});
    for (const auto& c : cases) {
        std::ofstream(image.cue) << c.sheet;
        cd::CueSheet sheet;
        std::string error;
        EXPECT_FALSE(cd::loadCueSheet(image.cue, sheet, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    cd::CueSheet sheet;
    std::string error;
    EXPECT_FALSE(cd::loadCueSheet(dir.file("none.cue"), sheet, error));
}

TEST(DiscIds, MusicBrainzIdIsLibdiscidsForTheAudioSession) {
    testing_support::TempDir dir;
    auto image = cdtest::makeDiscImage(dir.path().string(), mixedDisc());
    cd::CueSheet sheet;
    std::string error;
    ASSERT_TRUE(cd::loadCueSheet(image.cue, sheet, error)) << error;
    cd::Toc session = cd::audioSessionOf(sheet.toc());
    EXPECT_EQ(session.last, 3);
    // The data track follows without a session gap, so the lead-out is its start.
    EXPECT_EQ(session.offsets[0], 150 + 330);

    std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
    int offsets[100] = {150 + 330, 150, 330, 400};
    ASSERT_TRUE(discid_put(disc.get(), 1, 3, offsets));
    EXPECT_EQ(cd::musicBrainzDiscId(session), discid_get_id(disc.get()));
    EXPECT_EQ(cd::musicBrainzDiscId(session).size(), 28u);
    EXPECT_EQ(cd::musicBrainzDiscId(cd::Toc{}), "");
}

TEST(DiscIds, SessionGapMovesTheLeadOut) {
    cd::Toc full;
    full.first = 1;
    full.last = 2;
    full.offsets = {};
    full.offsets[1] = 150;
    full.offsets[2] = 150 + 20000 + 11400;
    full.offsets[0] = full.offsets[2] + 5000;
    full.control[2] = cd::kControlData;
    cd::Toc session = cd::audioSessionOf(full);
    EXPECT_EQ(session.last, 1);
    EXPECT_EQ(session.offsets[0], 150 + 20000);
}

TEST(DiscIds, CddbIdentifierOfTwoTrackDisc) {
    cd::Toc toc;
    toc.first = 1;
    toc.last = 2;
    toc.offsets[1] = 2 * 75;         // 00:02:00
    toc.offsets[2] = 180 * 75 + 50;  // 03:00:50
    toc.offsets[0] = 370 * 75 + 10;  // 06:10:10
    cd::CddbToc cddb;
    ASSERT_TRUE(cd::cddbTocOf(toc, cddb));
    char id[16];
    std::snprintf(id, sizeof id, "%08x", cddb.discId);
    EXPECT_STREQ(id, "0b017002");
    EXPECT_EQ(cddb.discLengthSeconds, 368);
    EXPECT_EQ(cddb.frameOffsets, (std::vector<int>{150, 13550}));
    EXPECT_EQ(cddb.leadOutFrames, 27760);
    EXPECT_FALSE(cd::cddbTocOf(cd::Toc{}, cddb));
}

TEST(DiscIds, CddbIdentifierMatchesLibdiscidsFreedbId) {
    cd::Toc toc;
    toc.first = 1;
    toc.last = 3;
    toc.offsets[1] = 150;
    toc.offsets[2] = 25000;
    toc.offsets[3] = 61234;
    toc.offsets[0] = 99999;
    cd::CddbToc cddb;
    ASSERT_TRUE(cd::cddbTocOf(toc, cddb));
    std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
    int offsets[100] = {99999, 150, 25000, 61234};
    ASSERT_TRUE(discid_put(disc.get(), 1, 3, offsets));
    char id[16];
    std::snprintf(id, sizeof id, "%08x", cddb.discId);
    EXPECT_STREQ(id, discid_get_freedb_id(disc.get()));
}

TEST(Toc, ValidityBoundsEveryOffset) {
    cd::Toc toc;
    toc.first = 1;
    toc.last = 2;
    toc.offsets[1] = 150;
    toc.offsets[2] = 300;
    toc.offsets[0] = 400;
    EXPECT_TRUE(toc.isValid());
    auto broken = toc;
    broken.offsets[2] = 100;  // before track 1
    EXPECT_FALSE(broken.isValid());
    broken = toc;
    broken.offsets[0] = 300;  // lead-out not after the last track
    EXPECT_FALSE(broken.isValid());
    broken = toc;
    broken.offsets[0] = 450000;  // beyond any disc
    EXPECT_FALSE(broken.isValid());
    broken = toc;
    broken.last = 100;
    EXPECT_FALSE(broken.isValid());
}

TEST(Drives, ImagesFollowTheOpticalDrives) {
    testing_support::TempDir dir;
    auto image = cdtest::makeDiscImage(dir.path().string(), {{10}});
    EXPECT_TRUE(cd::isDiscImage(image.cue));
    EXPECT_FALSE(cd::isDiscImage(image.bin));
    EXPECT_FALSE(cd::isDiscImage(dir.file("gone.cue")));
    EXPECT_TRUE(cd::hasDiscImageExtension(dir.file("gone.CUE")));
    media::driveChangeFlags::set(image.cue);
    ASSERT_TRUE(media::driveChangeFlags::get(image.cue + "/Track01.cda"));
    auto drives = cd::listCdDrives({image.cue, dir.file("gone.cue"), image.cue});
    EXPECT_FALSE(media::driveChangeFlags::get(image.cue));
    auto optical = cd::opticalDrives();
    ASSERT_EQ(drives.size(), optical.size() + 1);
    EXPECT_EQ(drives.back(), image.cue);
}

// The drive watch and a page's scan list the drives on their own threads, at any moment.
TEST(Drives, ListingFromSeveralThreadsAtOnceAgrees) {
    const std::vector<std::string> expected = cd::opticalDrives();
    std::vector<std::future<bool>> listings;
    for (int t = 0; t < 4; ++t)
        listings.push_back(std::async(std::launch::async, [&] {
            bool same = true;
            for (int i = 0; i < 50; ++i) same = same && cd::opticalDrives() == expected;
            return same;
        }));
    for (auto& listing : listings) EXPECT_TRUE(listing.get());
}

}  // namespace

namespace {

TEST(MediaChangeWatch, ImagesArrivingChangingAndLeavingAreNoticed) {
    testing_support::TempDir dir;
    std::string cue = dir.file("disc.cue");
    cd::MediaChangeWatch watch;
    EXPECT_TRUE(watch.poll({cue}).empty());  // baseline: no disc
    auto image = cdtest::makeDiscImage(dir.path().string(), {{10}});
    EXPECT_EQ(watch.poll({cue}), std::vector<std::string>{cue});
    EXPECT_TRUE(watch.poll({cue}).empty());
    std::ofstream(cue, std::ios::app) << "REM changed\n";
    EXPECT_EQ(watch.poll({cue}), std::vector<std::string>{cue});
    std::remove(cue.c_str());
    EXPECT_EQ(watch.poll({cue}), std::vector<std::string>{cue});
    // A drive dropped from the list and listed again starts from a new baseline.
    EXPECT_TRUE(watch.poll({}).empty());
    EXPECT_TRUE(watch.poll({cue}).empty());
}

}  // namespace
