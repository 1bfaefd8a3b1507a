#include "cd/lookup/CFreeDB.h"

#include <cstdio>

#include "cd/lookup/CCDDB.h"

namespace cd {

bool CFreeDB::lookup(media::MediaAudioCDInfo& record, const std::string& drive) {
    std::vector<CCDDBTrackPosition> toc;
    return CCDDB::tableOfContents(drive, toc) && lookup(record, toc);
}

bool CFreeDB::lookup(media::MediaAudioCDInfo& record, const std::vector<CCDDBTrackPosition>& toc) {
    if (toc.size() < 2) return false;
    CCDDB cddb(config_.cddb.user, config_.cddb.userHost, "CCDDB", "1.00");
    cddb.setBounds(config_.bounds);
    const std::uint32_t id = CCDDB::discId(toc);

    CCDDBSite server;
    server.host = config_.cddb.host;
    server.port = config_.cddb.port;
    server.path = config_.cddb.path;
    std::vector<CCDDBSite> sites;
    if (!cddb.sites(server, sites) || sites.empty()) return false;
    const CCDDBSite& site = sites.front();

    CCDDBStatus status;
    if (!cddb.status(site, status) || status.currentProto > CCDDB::kProtocolLevel) return false;

    std::vector<CCDDBQueryResult> matches;
    if (!cddb.query(site, id, toc, matches) || matches.size() != 1) return false;

    CCDDBDiscEntry entry;
    if (!cddb.read(site, matches.front().category, matches.front().discId, entry)) return false;
    if (!entry.playOrder.empty()) return false;

    record.album = entry.title;
    record.artist = entry.artist;
    record.discLength = std::to_string(entry.discLength);
    std::vector<media::MediaFileInfo> tracks;
    for (std::size_t i = 0; i < entry.trackTitles.size(); ++i) {
        media::MediaFileInfo track;
        char number[24];
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        track.track = number;
        track.artist = record.artist;
        track.title = entry.trackTitles[i];
        track.album = record.album;
        track.genre = record.genre;
        tracks.push_back(std::move(track));
    }
    record.tracks = std::move(tracks);
    return true;
}

}  // namespace cd
