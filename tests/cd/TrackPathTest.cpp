#include <gtest/gtest.h>

#include "media/TrackPath.h"

namespace {

TEST(TrackPath, NumbersAndDrivesOfTrackPaths) {
    struct Case {
        std::string path;
        int number;
        std::string drive;
    } cases[] = {
        {"/dev/sr0/Track07.cda", 7, "/dev/sr0"},
        {"/dev/sr0/Track10.cda", 10, "/dev/sr0"},
        {"/dev/sr0/Track.cda", -1, "/dev/sr0"},
        {"/music/Live 1999.cue/Track03.cda", 3, "/music/Live 1999.cue"},
        // A drive name with ".cda" and digits of its own does not lend them to the track.
        {"/music/mix7.cda.cue/Track02.cda", 2, "/music/mix7.cda.cue"},
        {"/music/mix7.cda.cue/Track.cda", -1, "/music/mix7.cda.cue"},
        {"/dev/sr0", -1, "/dev/sr0"},
        {"/dev/sr0/Track99999999999.cda", -1, "/dev/sr0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::trackNumberOfPath(c.path), c.number) << c.path;
        EXPECT_EQ(media::driveOfPath(c.path), c.drive) << c.path;
    }
    EXPECT_EQ(media::trackPath("/dev/sr0", 3), "/dev/sr0/Track03.cda");
    EXPECT_TRUE(media::isCdaName("/x/Track01.cda"));
    EXPECT_FALSE(media::isCdaName("/x/Track01.CDA"));
    EXPECT_FALSE(media::isCdaName("/x/Track01.cda.mp3"));
}

}  // namespace
