#include <gtest/gtest.h>

#include "media/SupportedTypes.h"

namespace {

TEST(SupportedTypes, PatternsAreLowerCaseAndEveryExtensionIsListed) {
    media::InputTypes types{{"MPEG audio", "QuickTime / MOV"}, {"mp3,MP2", "mov,mp4"}};
    const auto texts = media::buildSupportedTypes(types);
    EXPECT_EQ(texts.extensions, "*.mp3;*.mp2;*.mov;*.mp4;");
    EXPECT_EQ(texts.filter,
              "MPEG audio (*.mp3;*.mp2)|*.mp3;*.mp2;|QuickTime / MOV (*.mov;*.mp4)|*.mov;*.mp4;|");
}

TEST(SupportedTypes, TheLibrarysTypesAreBuiltOnce) {
    const auto& texts = media::supportedTypes();
    EXPECT_EQ(&texts, &media::supportedTypes());
    for (const char* ext : {"*.wav;", "*.mp3;", "*.flac;", "*.ogg;", "*.wma;"})
        EXPECT_NE(texts.extensions.find(ext), std::string::npos) << ext;
    EXPECT_EQ(texts.extensions.find("*.gif;"), std::string::npos);
}

}  // namespace
