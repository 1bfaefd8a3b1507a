#include <gtest/gtest.h>

#include <atomic>

#include "cd/DiscImageFixture.h"
#include "cd/lookup/CCDDB.h"
#include "cd/lookup/CFreeDB.h"
#include "cd/lookup/DiscReading.h"
#include "media/CCache.h"
#include "media/DriveChangeFlags.h"
#include "media/TrackPath.h"
#include "support/LoopbackLookups.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using namespace cd;
using testing_support::LoopbackServer;

namespace {

// MusicBrainz and a CDDB server behind one local port; both name the disc in their own words.
struct Network {
    int musicBrainzReleases = 1;  // 0: the disc is unknown
    bool cddbKnows = true;
    std::function<void()> onRequest;
    LoopbackServer server{[this](const LoopbackServer::Request& r) { return answer(r); }};

    static std::string mbTrack(int n) {
        return "<track id=\"t" + std::to_string(n) + "\"><position>" + std::to_string(n) +
               "</position><title>MB Song " + std::to_string(n) +
               "</title><length>0</length></track>";
    }

    LoopbackServer::Reply answer(const LoopbackServer::Request& r) {
        if (onRequest) onRequest();
        LoopbackServer::Reply reply;
        const std::string target = r.target();
        auto ok = [](const std::string& body) { return "HTTP/1.0 200 OK\r\n\r\n" + body; };
        if (target.rfind("/ws/2/discid/", 0) == 0 && musicBrainzReleases > 0) {
            std::string list;
            for (int i = 1; i <= musicBrainzReleases; ++i) {
                list += "<release id=\"rel-" + std::to_string(i) + "\"><title>x</title></release>";
            }
            reply.data =
                LoopbackServer::httpResponse("<metadata><disc id=\"d\"><release-list count=\"" +
                                             std::to_string(musicBrainzReleases) + "\">" + list +
                                             "</release-list></disc></metadata>");
        } else if (target.rfind("/ws/2/release/rel-1?", 0) == 0) {
            reply.data = LoopbackServer::httpResponse(
                "<metadata><release id=\"rel-1\"><title>MB Album</title><artist-credit>"
                "<name-credit><artist id=\"a\"><name>MB Artist</name></artist></name-credit>"
                "</artist-credit><medium-list count=\"1\"><medium><track-list count=\"2\">" +
                mbTrack(1) + mbTrack(2) +
                "</track-list></medium></medium-list></release></metadata>");
        } else if (target.find("cmd=sites") != std::string::npos) {
            reply.data = ok("210 OK\r\n127.0.0.1 http " + std::to_string(server.port()) +
                            " /~cddb/cddb.cgi N000.00 W000.00 Local\r\n.\r\n");
        } else if (target.find("cmd=stat") != std::string::npos) {
            reply.data = ok("210 OK\r\nServer status:\r\n    current proto: 4\r\n.\r\n");
        } else if (target.find("cmd=cddb+query+") != std::string::npos) {
            std::size_t at = target.find("cmd=cddb+query+") + 15;
            reply.data =
                ok(cddbKnows ? "200 misc " + target.substr(at, 8) + " DB Artist / DB Album\r\n"
                             : "202 No match\r\n");
        } else if (target.find("cmd=cddb+read+") != std::string::npos) {
            reply.data =
                ok("210 misc entry\r\n# xmcd\r\n# Track frame offsets:\r\n#\t150\r\n#\r\n"
                   "# Disc length: 9 seconds\r\n# Submitted via: t 1\r\nDISCID=00000000\r\n"
                   "DTITLE=DB Artist / DB Album\r\nTTITLE0=DB One\r\nTTITLE1=DB Two\r\n"
                   "PLAYORDER=\r\n.\r\n");
        } else {
            reply.data = LoopbackServer::httpResponse("", "404 Not Found");
        }
        return reply;
    }

    LookupConfig config() const { return testing_support::loopbackLookups(server); }
};

std::vector<unsigned char> cdText() {
    cdtest::CdTextEncoder enc;
    enc.add(0x80, {"Text Album", "Text One", "Text Two"});
    enc.add(0x81, {"Text Artist", "Singer", ""});
    return enc.bytes(false);
}

int closedPort() {
    LoopbackServer gone([](const LoopbackServer::Request&) { return LoopbackServer::Reply{}; });
    return gone.port();
}

std::vector<std::string> titles(const media::MediaAudioCDInfo& record) {
    std::vector<std::string> out;
    for (const auto& t : record.tracks) out.push_back(t.track + " " + t.artist + " " + t.title);
    return out;
}

struct DiscReadingTest : testing::Test {
    testing_support::TempDir dir;
    Network net;
    ~DiscReadingTest() override { media::driveChangeFlags::clearAll(); }

    // Each disc gets its own lengths so that the process-wide cache tells them apart.
    std::string image(const std::string& name, int firstSectors, bool withText) {
        std::filesystem::create_directories(dir.path() / name);
        return cdtest::makeDiscImage((dir.path() / name).string(), {{firstSectors}, {100}},
                                     withText ? cdText() : std::vector<unsigned char>{})
            .cue;
    }
};

}  // namespace

TEST_F(DiscReadingTest, MusicBrainzNamesTheDiscAndTheCacheRemembersIt) {
    const std::string drive = image("a", 150, false);
    DiscReading reading(net.config());
    media::MediaAudioCDInfo record;
    ASSERT_TRUE(reading.readDisc(record, drive));
    EXPECT_EQ(record.album, "MB Album");
    EXPECT_EQ(record.artist, "MB Artist");
    EXPECT_EQ(titles(record),
              (std::vector<std::string>{"01 MB Artist MB Song 1", "02 MB Artist MB Song 2"}));
    EXPECT_EQ(record.tracks[0].duration, "00:00:01");  // from the disc when MusicBrainz has none
    EXPECT_EQ(record.discId, reading.discIdentifier(drive));
    const std::size_t requests = net.server.requestCount();

    media::MediaAudioCDInfo again;
    ASSERT_TRUE(reading.readDisc(again, media::trackPath(drive, 2)));
    EXPECT_EQ(again, record);
    EXPECT_EQ(net.server.requestCount(), requests);  // the cache answered
    EXPECT_EQ(reading.albumTitleForDriveList(drive), "MB Album");
}

TEST_F(DiscReadingTest, AmbiguousMusicBrainzFallsBackToCddb) {
    net.musicBrainzReleases = 2;
    media::MediaAudioCDInfo record;
    ASSERT_TRUE(DiscReading(net.config()).readDisc(record, image("b", 151, false)));
    EXPECT_EQ(record.album, "DB Album");
    EXPECT_EQ(titles(record),
              (std::vector<std::string>{"01 DB Artist DB One", "02 DB Artist DB Two"}));
}

TEST_F(DiscReadingTest, CdTextWinsForTracksAndFillsWhatIsMissing) {
    struct Case {
        const char* name;
        int releases;
        bool cddbKnows;
        bool reachable;
        bool withText;
        std::string album;
        std::vector<std::string> tracks;
    };
    const Case cases[] = {
        {"unreachable, CD-Text",
         1,
         true,
         false,
         true,
         "Text Album",
         {"01 Singer Text One", "02 Text Artist Text Two"}},
        {"unreachable, no CD-Text", 1, true, false, false, "", {"01  Track01", "02  Track02"}},
        {"nobody knows the disc", 0, false, true, false, "", {"01  Track01", "02  Track02"}},
        {"MusicBrainz and CD-Text",
         1,
         true,
         true,
         true,
         "MB Album",
         {"01 Singer Text One", "02 MB Artist Text Two"}},
    };
    int sectors = 160;
    for (const Case& c : cases) {
        net.musicBrainzReleases = c.releases;
        net.cddbKnows = c.cddbKnows;
        LookupConfig config = net.config();
        if (!c.reachable) config.reachabilityHost = "127.0.0.1:" + std::to_string(closedPort());
        const std::size_t before = net.server.requestCount();
        media::MediaAudioCDInfo record;
        ASSERT_TRUE(DiscReading(config).readDisc(
            record, image("c" + std::to_string(sectors), sectors, c.withText)))
            << c.name;
        ++sectors;
        EXPECT_EQ(record.album, c.album) << c.name;
        EXPECT_EQ(titles(record), c.tracks) << c.name;
        // Each track names the disc's album, which the extraction's folder is made of.
        for (const media::MediaFileInfo& track : record.tracks)
            EXPECT_EQ(track.album, c.album) << c.name;
        if (!c.reachable) {
            EXPECT_EQ(net.server.requestCount(), before) << c.name;
        }
    }
}

TEST_F(DiscReadingTest, CachedTrackListOfAnotherLengthIsReplaced) {
    const std::string drive = image("d", 170, true);
    DiscReading reading(net.config());
    media::MediaAudioCDInfo cached;
    cached.discId = reading.discIdentifier(drive);
    cached.album = "Cached Album";
    cached.tracks.resize(3, media::MediaFileInfo{"01", "x", "Stale", "", "", "", ""});
    media::CCache::instance().add(cached);

    media::MediaAudioCDInfo record;
    ASSERT_TRUE(reading.readDisc(record, drive));
    EXPECT_EQ(record.album, "Cached Album");
    EXPECT_EQ(titles(record),
              (std::vector<std::string>{"01 Singer Text One", "02 Text Artist Text Two"}));
    EXPECT_EQ(record.tracks[1].album, "Cached Album");
    EXPECT_EQ(net.server.requestCount(), 0u);
}

TEST_F(DiscReadingTest, MediaChangeEndsTheRead) {
    const std::string drive = image("e", 180, false);
    media::driveChangeFlags::set(drive);
    media::MediaAudioCDInfo record;
    EXPECT_FALSE(DiscReading(net.config()).readDisc(record, drive));
    EXPECT_EQ(net.server.requestCount(), 0u);

    // A change that arrives while the lookups run.
    media::driveChangeFlags::clearAll();
    const std::string other = image("f", 181, false);
    net.onRequest = [other] { media::driveChangeFlags::set(other); };
    EXPECT_FALSE(DiscReading(net.config()).readDisc(record, other));
    EXPECT_FALSE(media::CCache::instance().find(record.discId).has_value());
}

TEST_F(DiscReadingTest, DrivesWithoutAnAudioCd) {
    DiscReading reading(net.config());
    const std::string missing = dir.file("missing.cue");
    EXPECT_FALSE(reading.isAudioCD(missing));
    EXPECT_EQ(reading.albumTitleForDriveList(missing), "");
    EXPECT_EQ(reading.discIdentifier(missing), "");

    std::filesystem::create_directories(dir.path() / "data");
    const std::string data =
        cdtest::makeDiscImage((dir.path() / "data").string(), {{60, "MODE1/2352"}}).cue;
    EXPECT_FALSE(reading.isAudioCD(data));
    EXPECT_EQ(reading.albumTitleForDriveList(data), "");

    net.musicBrainzReleases = 0;
    net.cddbKnows = false;
    const std::string unnamed = image("g", 190, false);
    EXPECT_TRUE(reading.isAudioCD(unnamed));
    EXPECT_EQ(reading.albumTitleForDriveList(unnamed), "Unknown album");
}

TEST_F(DiscReadingTest, CddbTableOfContentsFromTheDrive) {
    // 150 + 13400 sectors: tracks at 00:02:00 and 03:00:50 as in the freedb example.
    std::filesystem::create_directories(dir.path() / "toc");
    const std::string drive =
        cdtest::makeDiscImage((dir.path() / "toc").string(), {{13400}, {100}}).cue;
    std::vector<CCDDBTrackPosition> toc;
    ASSERT_TRUE(CCDDB::tableOfContents(media::trackPath(drive, 1), toc));
    ASSERT_EQ(toc.size(), 3u);
    EXPECT_EQ(toc[0], (CCDDBTrackPosition{0, 2, 0}));
    EXPECT_EQ(toc[1], (CCDDBTrackPosition{3, 0, 50}));
    std::uint32_t id = 0;
    ASSERT_TRUE(CCDDB::discId(drive, id));
    EXPECT_EQ(id, CCDDB::discId(toc));
    EXPECT_FALSE(CCDDB::tableOfContents(dir.file("missing.cue"), toc));

    media::MediaAudioCDInfo record;
    ASSERT_TRUE(CFreeDB(net.config()).lookup(record, drive));
    EXPECT_EQ(record.album, "DB Album");
}
