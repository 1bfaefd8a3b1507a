#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <fstream>

#include "cd/DiscImageFixture.h"
#include "core/Settings.h"
#include "support/ConverterRun.h"
#include "support/CoverReader.h"
#include "support/LoopbackLookups.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LoopbackServer;

std::string jpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

// MusicBrainz knows the disc and the Cover Art Archive has its front picture.
LoopbackServer::Reply answer(const LoopbackServer::Request& r, const std::string& cover) {
    LoopbackServer::Reply reply;
    const std::string target = r.target();
    auto track = [](int n) {
        return "<track id=\"t" + std::to_string(n) + "\"><position>" + std::to_string(n) +
               "</position><title>Song " + std::to_string(n) + "</title></track>";
    };
    if (target.rfind("/ws/2/discid/", 0) == 0) {
        reply.data = LoopbackServer::httpResponse(
            "<metadata><disc id=\"d\"><release-list count=\"1\"><release id=\"rel-7\">"
            "<title>x</title></release></release-list></disc></metadata>");
    } else if (target.rfind("/ws/2/release/rel-7?", 0) == 0) {
        reply.data = LoopbackServer::httpResponse(
            "<metadata><release id=\"rel-7\"><title>Net Album</title><artist-credit><name-credit>"
            "<artist id=\"a\"><name>Net Artist</name></artist></name-credit></artist-credit>"
            "<medium-list count=\"1\"><medium><track-list count=\"2\">" +
            track(1) + track(2) + "</track-list></medium></medium-list></release></metadata>");
    } else if (target == "/release/rel-7/front-500") {
        reply.data = LoopbackServer::httpResponse(cover, "200 OK", "Content-Type: image/jpeg\r\n");
    } else {
        reply.data = LoopbackServer::httpResponse("", "404 Not Found");
    }
    return reply;
}

// Extracts a two-track disc image, named with its cover by a loopback lookup, with
// rezevud-convert in `format`; the album folder.
fs::path extractNamedDisc(testing_support::TempDir& dir, const std::string& cover,
                          const std::string& format) {
    LoopbackServer server([&](const LoopbackServer::Request& r) { return answer(r, cover); });
    fs::create_directories(dir.path() / "disc");
    const std::string cue =
        cdtest::makeDiscImage((dir.path() / "disc").string(), {{150}, {120}}).cue;
    {
        core::Settings settings(dir.file("config") + "/Doduraz/rezevud.ini");
        testing_support::storeLoopbackLookups(settings, server);
    }
    const auto run =
        testing_support::runConverter(REZEVUD_CONVERT, dir.path().string(),
                                      {"--format=" + format, "--output=" + dir.file("out"), cue});
    EXPECT_EQ(run.status, 0) << run.err;
    return dir.path() / "out" / "Net Artist" / "Net Album";
}

}  // namespace

TEST(ConvertDisc, ExtractsANamedDiscWithItsCover) {
    testing_support::TempDir dir;
    const fs::path album = extractNamedDisc(dir, jpeg(600, 450), "wav");
    EXPECT_TRUE(fs::exists(album / "01 Song 1.wav"));
    EXPECT_TRUE(fs::exists(album / "02 Song 2.wav"));
    QImageReader folderJpg(QString::fromStdString((album / "Folder.jpg").string()));
    EXPECT_EQ(folderJpg.format(), "jpeg");
    EXPECT_EQ(folderJpg.size(), QSize(200, 150));

    // A drive without an audio CD is an error, and nothing is extracted.
    const std::string missing = dir.file("missing.cue");
    std::ofstream(missing) << "FILE \"none.bin\" BINARY\n";
    EXPECT_EQ(
        testing_support::runConverter(REZEVUD_CONVERT, dir.path().string(),
                                      {"--format=wav", "--output=" + dir.file("out2"), missing})
            .status,
        1);
}

// The cover found for the disc goes into every extracted FLAC file as it was served, besides
// Folder.jpg.
TEST(ConvertDisc, ExtractedFlacFilesCarryTheDiscsCover) {
    testing_support::TempDir dir;
    const std::string cover = jpeg(300, 300);
    const fs::path album = extractNamedDisc(dir, cover, "flac");
    EXPECT_TRUE(fs::exists(album / "Folder.jpg"));
    for (const char* name : {"01 Song 1.flac", "02 Song 2.flac"}) {
        const auto embedded =
            testing_support::embeddedCover((album / name).string(), dir.path().string());
        ASSERT_TRUE(embedded.found) << name << "\n" << embedded.readerOutput;
        EXPECT_TRUE(embedded.bytes == cover) << name;
        EXPECT_EQ(embedded.type, 3);
        EXPECT_EQ(embedded.mime, "image/jpeg");
        EXPECT_EQ(embedded.width, 300);
        EXPECT_EQ(embedded.height, 300);
    }
}
