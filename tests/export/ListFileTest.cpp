#include <gtest/gtest.h>

#include <sstream>

#include "export/ListFile.h"

namespace {

using namespace exporter::listfile;

std::string u16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out + std::string(2, '\0');
}

std::vector<ListRow> sampleRows() {
    return {
        {true,
         {"03", "Bob Marley", "3 Little Birds", "Exodus", "Reggae", "00:03:00",
          "/music/birds.mp3"}},
        {false, {"", "Sigur Rós", "Ágætis byrjun 🎵", "", "", "", "/music/ágætis.ogg"}},
        {true, {"", "", "", "", "", "", ""}},
    };
}

std::optional<List> load(const std::string& bytes) {
    std::istringstream in(bytes);
    return readList(in, {kAudioType, kGenericType});
}

TEST(ListFile, FieldsAreUtf16LeWithATerminatorAndNoMark) {
    std::ostringstream out;
    writeField(out, "vovaru");
    writeField(out, "é");
    writeField(out, "𝄞");
    EXPECT_EQ(out.str(), u16("vovaru") + std::string("\xE9\0\0\0", 4) +
                             std::string("\x34\xD8\x1E\xDD\0\0", 6));
}

TEST(ListFile, AudioListRoundTripsByteForByte) {
    const List list{kAudioType, sampleRows()};
    std::ostringstream out;
    writeList(out, list);
    const std::string bytes = out.str();
    EXPECT_EQ(bytes.substr(0, 14), u16("vovaru"));
    EXPECT_EQ(bytes.substr(14, 4), u16("1"));

    std::optional<List> loaded = load(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, list);
    std::ostringstream again;
    writeList(again, *loaded);
    EXPECT_EQ(again.str(), bytes);
}

TEST(ListFile, CheckStateIsTheFieldsDecimalValue) {
    std::string bytes = u16("viruv");
    for (const char* check : {"0", "1", "2", "x"}) {
        bytes += u16(check);
        for (int i = 0; i < 7; ++i) bytes += u16("t");
    }
    std::optional<List> loaded = load(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->rows.size(), 4u);
    EXPECT_FALSE(loaded->rows[0].ticked);
    EXPECT_TRUE(loaded->rows[1].ticked);
    EXPECT_TRUE(loaded->rows[2].ticked);
    EXPECT_FALSE(loaded->rows[3].ticked);
    EXPECT_EQ(loaded->type, "viruv");
}

TEST(ListFile, MalformedFiles) {
    std::ostringstream good;
    writeList(good, {kAudioType, sampleRows()});
    const std::string bytes = good.str();
    const std::string oneRow = u16("vovaru") + u16("1") + u16("01") + u16("A") + u16("T") +
                               u16("Al") + u16("G") + u16("00:00:01") + u16("/a.mp3");
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        std::size_t rows;
    };
    const Case cases[] = {
        {"empty file", "", false, 0},
        {"empty header", u16(""), false, 0},
        {"unknown header", u16("dadizev") + u16("1"), false, 0},
        {"header without terminator", "v\0o\0", false, 0},
        {"header only", u16("vovaru"), true, 0},
        {"one row", oneRow, true, 1},
        {"row cut after its check state", u16("vovaru") + u16("1"), false, 0},
        {"row cut after three texts", u16("vovaru") + u16("1") + u16("a") + u16("b") + u16("c"),
         false, 0},
        {"last text without terminator", bytes.substr(0, bytes.size() - 2), false, 0},
        {"odd byte count inside a row", bytes.substr(0, bytes.size() - 3), false, 0},
        {"unfinished check state after the rows", oneRow + "1", true, 1},
        {"check state without terminator", oneRow + std::string("1\0", 2), true, 1},
    };
    for (const Case& c : cases) {
        std::optional<List> loaded = load(c.bytes);
        EXPECT_EQ(loaded.has_value(), c.loads) << c.what;
        if (loaded) {
            EXPECT_EQ(loaded->rows.size(), c.rows) << c.what;
        }
    }
}

TEST(ListFile, ZeroCharactersCannotBreakTheFieldStructure) {
    List list{kAudioType, {{true, {std::string("a\0b", 3), "", "", "", "", "", ""}}}};
    std::ostringstream out;
    writeList(out, list);
    std::optional<List> loaded = load(out.str());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->rows.size(), 1u);
    EXPECT_EQ(loaded->rows[0].texts[0], "ab");
}

CdList sampleCd() {
    CdList cd;
    cd.discId = "xUp1F2NkfP8s8jaeFn_Av3jNEI4-";
    cd.picture = {0xFF, 0xD8, 0x00, 0x00, 0x10, 0xFF, 0xD9};
    cd.album = "Kind of Blue";
    cd.artist = "Miles Davis";
    cd.genre = "Jazz";
    cd.year = "1959";
    cd.rows = {{true,
                {"01", "Miles Davis", "So What", "Kind of Blue", "Jazz", "00:09:22",
                 "/dev/sr0/Track01.cda"}},
               {false,
                {"02", "Miles Davis", "Freddie Freeloader", "Kind of Blue", "Jazz", "00:09:46",
                 "/dev/sr0/Track02.cda"}}};
    return cd;
}

TEST(ListFile, CdListRoundTripsWithRawPictureBytes) {
    CdList cd = sampleCd();
    std::ostringstream out;
    writeCdList(out, cd);
    const std::string bytes = out.str();
    const std::string prefix = u16("dadizev") + u16(cd.discId) + u16("7");
    EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
    EXPECT_EQ(bytes.substr(prefix.size(), 7), std::string("\xFF\xD8\0\0\x10\xFF\xD9", 7));
    EXPECT_EQ(bytes.substr(prefix.size() + 7, 26), u16("Kind of Blue"));

    std::istringstream in(bytes);
    std::optional<CdList> loaded = readCdList(in);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, cd);

    cd.picture.clear();
    std::ostringstream noPicture;
    writeCdList(noPicture, cd);
    EXPECT_EQ(noPicture.str().substr(prefix.size() - 4, 4), u16("0"));
    std::istringstream in2(noPicture.str());
    EXPECT_EQ(readCdList(in2), cd);
}

TEST(ListFile, CdListWithoutDiscHoldsOnlyItsType) {
    CdList cd = sampleCd();
    cd.discId.clear();
    std::ostringstream out;
    writeCdList(out, cd);
    EXPECT_EQ(out.str(), u16("dadizev"));
    std::istringstream in(out.str());
    std::optional<CdList> loaded = readCdList(in);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, CdList{});
}

TEST(ListFile, MalformedCdLists) {
    std::ostringstream good;
    writeCdList(good, sampleCd());
    const std::string bytes = good.str();
    const std::string head = u16("dadizev") + u16("id");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"audio header", u16("vovaru") + u16("id")},
        {"no header", ""},
        {"no picture count", head},
        {"picture count not a number", head + u16("7x") + "1234567"},
        {"empty picture count", head + u16("")},
        {"negative picture count", head + u16("-1")},
        {"picture shorter than its count", head + u16("100") + "abc"},
        {"huge picture count", head + u16("99999999999")},
        {"missing year", head + u16("0") + u16("al") + u16("ar") + u16("ge")},
        {"truncated row", bytes.substr(0, bytes.size() - 2)},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_FALSE(readCdList(in)) << c.what;
    }
}

}  // namespace
