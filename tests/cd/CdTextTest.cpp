#include <gtest/gtest.h>

#include "cd/CdText.h"
#include "cd/DiscImageFixture.h"

namespace {

std::vector<unsigned char> withHeader(std::vector<std::vector<unsigned char>> packs) {
    std::vector<unsigned char> block{0, 0, 0, 0};
    for (auto& p : packs) block.insert(block.end(), p.begin(), p.end());
    auto length = block.size() - 2;
    block[0] = static_cast<unsigned char>(length >> 8);
    block[1] = static_cast<unsigned char>(length & 0xFF);
    return block;
}

TEST(CdText, StringStartingInsidePackCarriesToNextTrack) {
    auto block = withHeader({cdtest::cdTextPack(0x80, 1, 0, 0, std::string("ABC\0DEFGHIJK", 12)),
                             cdtest::cdTextPack(0x80, 2, 1, 8, std::string("LMN\0", 4))});
    auto texts = cd::parseCdText(block.data(), block.size(), 2);
    EXPECT_EQ(texts.title(1), "ABC");
    EXPECT_EQ(texts.title(2), "DEFGHIJKLMN");
}

TEST(CdText, EncodedDiscReadsBack) {
    cdtest::CdTextEncoder enc;
    enc.add(0x80, {"An Album Title", "First", "Second Song Title", "3"});
    enc.add(0x81, {"The Band", "Singer A", "", "Singer C With A Long Name"});
    auto block = enc.bytes(true);
    auto texts = cd::parseCdText(block.data(), block.size(), 3);
    EXPECT_EQ(texts.title(0), "An Album Title");
    EXPECT_EQ(texts.title(1), "First");
    EXPECT_EQ(texts.title(2), "Second Song Title");
    EXPECT_EQ(texts.title(3), "3");
    EXPECT_EQ(texts.performer(0), "The Band");
    EXPECT_EQ(texts.performer(1), "Singer A");
    EXPECT_EQ(texts.performer(2), "");
    EXPECT_EQ(texts.performer(3), "Singer C With A Long Name");
}

TEST(CdText, Latin1BecomesUtf8AndDoubleBytePacksAreUtf16) {
    auto block =
        withHeader({cdtest::cdTextPack(0x80, 0, 0, 0, "Caf\xE9"),
                    cdtest::cdTextPack(0x81, 0, 1, 0, std::string("\0A\x00\xE9", 4), true)});
    auto texts = cd::parseCdText(block.data(), block.size(), 1);
    EXPECT_EQ(texts.title(0), "Caf\xC3\xA9");
    EXPECT_EQ(texts.performer(0), "A\xC3\xA9");
}

TEST(CdText, LyingOrDamagedBlocksAreReadOnlyAsFarAsTheyGo) {
    auto block = withHeader({cdtest::cdTextPack(0x80, 0, 0, 0, "Album"),
                             cdtest::cdTextPack(0x80, 9, 1, 0, "Track nine"),  // beyond last
                             cdtest::cdTextPack(0x70, 1, 2, 0, "bad type"),
                             cdtest::cdTextPack(0x80, 1, 3, 0, "One")});
    // A truncated last pack is not read.
    auto texts = cd::parseCdText(block.data(), block.size() - 1, 1);
    EXPECT_EQ(texts.title(0), "Album");
    EXPECT_EQ(texts.title(1), "");
    EXPECT_EQ(texts.title(9), "");
    texts = cd::parseCdText(block.data(), block.size(), 1);
    EXPECT_EQ(texts.title(1), "One");
    EXPECT_EQ(cd::parseCdText(block.data(), 3, 1).title(0), "");
    EXPECT_EQ(cd::parseCdText(nullptr, 0, 1).title(0), "");
}

}  // namespace

namespace {

TEST(CdText, EncodedTextsReadBackTheSame) {
    std::vector<std::vector<std::string>> texts(2);
    texts[0] = {"Caf\xC3\xA9 Album", "A", "", "A rather long title that needs many packs"};
    texts[1] = {"\xE6\x97\xA5\xE6\x9C\xAC", "Latin \xE9 byte"};
    auto reply = cd::encodeCdText(texts, 1, 3);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(((reply[0] << 8) | reply[1]) + 2u, reply.size());
    auto back = cd::parseCdText(reply.data(), reply.size(), 3);
    EXPECT_EQ(back.title(0), "Caf\xC3\xA9 Album");
    EXPECT_EQ(back.title(1), "A");
    EXPECT_EQ(back.title(2), "");
    EXPECT_EQ(back.title(3), "A rather long title that needs many packs");
    EXPECT_EQ(back.performer(0), "??");
    EXPECT_EQ(back.performer(1), "Latin \xC3\xA9 byte");
    EXPECT_EQ(back.performer(2), "");
    EXPECT_TRUE(cd::encodeCdText({{"", ""}}, 1, 1).empty());
}

}  // namespace
