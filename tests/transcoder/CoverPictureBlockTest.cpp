// The cover's checks and the picture structures built for Ogg and ASF.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/CoverReader.h"
#include "support/TempDir.h"
#include "transcoder/AsfPicture.h"
#include "transcoder/CoverArt.h"

namespace {

using namespace testing_support;

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CoverArt, PicturesAreMeasuredAndOthersRefused) {
    TempDir dir;
    ASSERT_TRUE(writePicture(dir.file("a.jpg"), 64, 48));
    ASSERT_TRUE(writePicture(dir.file("a.png"), 33, 17));
    const auto jpeg = mffmpg::inspectCover(bytesOf(dir.file("a.jpg")));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->mime, "image/jpeg");
    EXPECT_EQ(jpeg->width, 64);
    EXPECT_EQ(jpeg->height, 48);
    EXPECT_GT(jpeg->depth, 0);
    const auto png = mffmpg::inspectCover(bytesOf(dir.file("a.png")));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->mime, "image/png");
    EXPECT_TRUE(png->png);
    EXPECT_EQ(png->width, 33);
    EXPECT_EQ(png->height, 17);

    std::vector<std::uint8_t> cutPng = bytesOf(dir.file("a.png"));
    cutPng.resize(40);
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
        {0xFF, 0xD8, 0xFF},
        cutPng,
    };
    for (const auto& bytes : refused) EXPECT_FALSE(mffmpg::inspectCover(bytes)) << bytes.size();
}

TEST(CoverArt, FlacPictureBlockLayout) {
    mffmpg::CoverArt c;
    c.data = {0xAA, 0xBB};
    c.mime = "image/png";
    c.width = 0x0102;
    c.height = 0x0304;
    c.depth = 24;
    const std::vector<std::uint8_t> expected = {
        0, 0, 0, 3,                                                 // front cover
        0, 0, 0, 9,  'i',  'm', 'a', 'g', 'e', '/', 'p', 'n', 'g',  // MIME
        0, 0, 0, 0,                                                 // no description
        0, 0, 1, 2,  0,    0,   3,   4,                             // width, height
        0, 0, 0, 24, 0,    0,   0,   0,                             // depth, colours
        0, 0, 0, 2,  0xAA, 0xBB};
    EXPECT_EQ(mffmpg::flacPictureBlock(c), expected);
    // base64 of the same bytes, as the ogg comment carries it.
    EXPECT_EQ(mffmpg::vorbisCommentPicture(c),
              "AAAAAwAAAAlpbWFnZS9wbmcAAAAAAAABAgAAAwQAAAAYAAAAAAAAAAKquw==");
}

TEST(AsfPicture, HeadersItDoesNotUnderstandAreLeftAlone) {
    mffmpg::CoverArt c;
    c.data = {1, 2, 3};
    c.mime = "image/jpeg";
    const std::uint8_t headerGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    auto header = [&](std::uint64_t size, std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> h(headerGuid, headerGuid + 16);
        for (int i = 0; i < 8; ++i) h.push_back(std::uint8_t(size >> (8 * i)));
        h.insert(h.end(), {0, 0, 0, 0, 1, 2});
        h.insert(h.end(), body.begin(), body.end());
        return h;
    };
    // An object whose size runs past the header's end.
    std::vector<std::uint8_t> runaway(16, 0x11);
    runaway.insert(runaway.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        std::vector<std::uint8_t>(30, 0),  // not the header GUID
        header(30, {}),                    // no File Properties Object
        header(99, {}),                    // size disagrees with the bytes
        header(54, runaway),
    };
    for (const auto& bytes : cases) {
        std::vector<std::uint8_t> copy = bytes;
        EXPECT_FALSE(mffmpg::addAsfPicture(copy, c)) << bytes.size();
        EXPECT_EQ(copy, bytes);
    }
}

TEST(AsfPicture, WmPictureValueLayout) {
    mffmpg::CoverArt c;
    c.data = {0xAA};
    c.mime = "image/png";
    const std::vector<std::uint8_t> expected = {
        3,   1,   0,   0,   0,  // front cover, length
        'i', 0,   'm', 0,   'a', 0,   'g', 0, 'e', 0, '/',
        0,   'p', 0,   'n', 0,   'g', 0,   0, 0,   0, 0,  // no description
        0xAA};
    EXPECT_EQ(mffmpg::wmPictureValue(c), expected);
}

TEST(AsfPicture, AFileThatIsNoAsfIsLeftAsItWas) {
    TempDir dir;
    const std::string path = dir.file("not.wma");
    std::ofstream(path) << "just some text, not a header";
    mffmpg::CoverArt c;
    c.data = {1};
    c.mime = "image/jpeg";
    EXPECT_EQ(mffmpg::addAsfPictureToFile(path, c), 0);
    EXPECT_EQ(bytesOf(path).size(), 28u);
    EXPECT_EQ(mffmpg::addAsfPictureToFile(dir.file("missing.wma"), c), -1);
}

}  // namespace
