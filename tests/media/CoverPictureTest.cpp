#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <filesystem>

#include "media/CoverPicture.h"
#include "support/TempDir.h"

using media::CoverPicture;

namespace {

std::vector<unsigned char> pictureBytes(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST(CoverPicture, ThumbnailHeightRoundsHalfAwayFromZero) {
    struct Case {
        int width, w, h, expected;
    };
    const Case cases[] = {
        {200, 600, 450, 150}, {200, 400, 3, 2}, {200, 400, 1, 1}, {200, 300, 1, 1},
        {200, 0, 5, 0},       {200, 5, 0, 0},   {200, 3, 2, 133},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoverPicture::thumbnailHeight(c.width, c.w, c.h), c.expected)
            << c.width << " " << c.w << "x" << c.h;
    }
}

TEST(CoverPicture, SavesJpegOfTheGivenWidth) {
    testing_support::TempDir dir;
    CoverPicture picture;
    ASSERT_TRUE(picture.loadFromBytes(pictureBytes(600, 450, "PNG")));
    EXPECT_EQ(picture.width(), 600);
    EXPECT_EQ(picture.height(), 450);

    const std::string folderJpg = dir.file("Folder.jpg");
    ASSERT_TRUE(picture.saveJpeg(folderJpg, 200));
    QImageReader reader(QString::fromStdString(folderJpg));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(200, 150));

    const std::string full = dir.file("full.jpg");
    ASSERT_TRUE(picture.saveJpeg(full, -1));
    EXPECT_EQ(QImageReader(QString::fromStdString(full)).size(), QSize(600, 450));

    CoverPicture again;
    ASSERT_TRUE(again.loadFromFile(folderJpg));
    EXPECT_EQ(again.width(), 200);
}

TEST(CoverPicture, BadInputLeavesNothing) {
    testing_support::TempDir dir;
    CoverPicture picture;
    ASSERT_TRUE(picture.loadFromBytes(pictureBytes(10, 10, "JPEG")));
    const std::vector<unsigned char> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    EXPECT_FALSE(picture.loadFromBytes(junk));
    EXPECT_TRUE(picture.isEmpty());
    EXPECT_FALSE(picture.loadFromBytes(nullptr, 0));
    EXPECT_FALSE(picture.loadFromFile(dir.file("missing.png")));

    // Nothing held, a width that rounds the height to 0, an unwritable place: no file at all.
    EXPECT_FALSE(picture.saveJpeg(dir.file("a.jpg"), 200));
    ASSERT_TRUE(picture.loadFromBytes(pictureBytes(1000, 1, "PNG")));
    EXPECT_FALSE(picture.saveJpeg(dir.file("b.jpg"), 200));
    EXPECT_FALSE(picture.saveJpeg(dir.file("no/such/folder/c.jpg"), 200));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
