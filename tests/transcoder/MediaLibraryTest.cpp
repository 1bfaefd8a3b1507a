#include <gtest/gtest.h>

#include <algorithm>

#include "transcoder/MediaLibrary.h"

namespace {

TEST(MediaLibrary, InputTypesAreParallelNonEmptyAndLeaveOutGif) {
    ASSERT_TRUE(mffmpg::initMediaLibrary());
    const auto& types = mffmpg::supportedInputTypes();
    ASSERT_EQ(types.descriptions.size(), types.extensions.size());
    ASSERT_FALSE(types.extensions.empty());
    for (std::size_t i = 0; i < types.extensions.size(); ++i) {
        EXPECT_FALSE(types.extensions[i].empty());
        EXPECT_FALSE(types.descriptions[i].empty());
        EXPECT_EQ(types.extensions[i].find("gif"), std::string::npos) << types.extensions[i];
    }
    auto has = [&](const std::string& ext) {
        return std::any_of(types.extensions.begin(), types.extensions.end(), [&](auto& list) {
            return ("," + list + ",").find("," + ext + ",") != std::string::npos;
        });
    };
    for (const char* ext : {"wav", "mp3", "flac", "ogg", "mp4", "aif", "wma"})
        EXPECT_TRUE(has(ext)) << ext;
    // Built once: the same object every time.
    EXPECT_EQ(&types, &mffmpg::supportedInputTypes());
}

}  // namespace
