#include <gtest/gtest.h>

#include "app/CdAudioArgument.h"

namespace {

TEST(CdAudioArgument, BecomesTheDriveName) {
    const std::pair<const char*, const char*> cases[] = {
        {"cdda://sr0/", "/dev/sr0"},
        {"cdda://sr0", "/dev/sr0"},
        {"cdda://sr1/Track%201.wav", "/dev/sr1"},
        {"cdda:///dev/sr0/", "/dev/sr0"},
        {"/run/user/1000/gvfs/cdda:host=sr0", "/dev/sr0"},
        {"/run/user/1000/gvfs/cdda:host=sr0/", "/dev/sr0"},
        {"/dev/sr0", "/dev/sr0"},
        {"/dev/sr0/", "/dev/sr0"},
        {"/dev/sr0/Track03.cda", "/dev/sr0"},
        {"/home/me/discs/album.cue", "/home/me/discs/album.cue"},
    };
    for (const auto& [argument, drive] : cases)
        EXPECT_EQ(app::cdAudioDrive(argument), drive) << argument;
}

}  // namespace
