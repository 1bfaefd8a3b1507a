#include "cd/lookup/DiscReading.h"

#include "cd/CDRipper.h"
#include "cd/lookup/CCDDB.h"
#include "cd/lookup/CFreeDB.h"
#include "cd/lookup/CMusicBrainzWrap.h"
#include "cd/lookup/CoverFetch.h"
#include "media/CCache.h"
#include "media/DriveChangeFlags.h"
#include "media/TrackPath.h"

namespace cd {
namespace {

// The table of contents of the already open drive, for CDDB.
std::vector<CCDDBTrackPosition> cddbPositions(const CDRipper& ripper) {
    CddbToc disc;
    std::vector<CCDDBTrackPosition> toc;
    if (!ripper.cddbToc(disc) || disc.frameOffsets.empty()) return toc;
    for (int frames : disc.frameOffsets) toc.push_back(CCDDB::positionOfFrames(frames));
    toc.push_back(CCDDB::positionOfFrames(disc.leadOutFrames));
    return toc;
}

}  // namespace

bool DiscReading::isAudioCD(const std::string& drive) const {
    CDRipper ripper;
    return ripper.open(media::driveOfPath(drive)) && ripper.audioTrackCount() > 0;
}

std::string DiscReading::albumTitleForDriveList(const std::string& drive) const {
    if (!isAudioCD(drive)) return {};
    media::MediaAudioCDInfo record;
    if (!readDisc(record, drive)) return {};
    return record.album.empty() ? "Unknown album" : record.album;
}

std::string DiscReading::discIdentifier(const std::string& drive) const {
    CDRipper ripper;
    if (!ripper.open(media::driveOfPath(drive))) return {};
    return ripper.musicBrainzDiscId();
}

bool DiscReading::readDisc(media::MediaAudioCDInfo& record, const std::string& drivePath) const {
    const std::string drive = media::driveOfPath(drivePath);
    auto changed = [&] { return media::driveChangeFlags::get(drive); };
    CDRipper ripper;
    if (!ripper.open(drive)) return false;
    ripper.lockTray();
    const int trackCount = ripper.trackCount();
    if (trackCount <= 0) return false;
    if (changed()) return false;
    record.discId = ripper.musicBrainzDiscId();
    if (record.discId.empty()) return false;

    media::CCache& cache = media::CCache::instance();
    bool looked = false;
    if (!cache.fetch(record)) {
        // A media change (or the caller's own stop) ends a lookup that is under way.
        LookupConfig config = config_;
        config.bounds.stop = [changed, outer = config_.bounds.stop] {
            return changed() || (outer && outer());
        };
        if (networkReachable(config)) {
            media::MediaAudioCDInfo found;
            found.discId = record.discId;
            if (CMusicBrainzWrap(config).lookup(found, record.discId)) {
                record = std::move(found);
                looked = true;
            } else {
                media::MediaAudioCDInfo cddb;
                cddb.discId = record.discId;
                if (CFreeDB(config).lookup(cddb, cddbPositions(ripper))) {
                    record = std::move(cddb);
                    looked = true;
                }
            }
        }
    }

    record.discId = ripper.musicBrainzDiscId();
    if (record.discId.empty() || changed()) return false;
    if (looked) cache.add(record);

    if (!record.tracks.empty() && record.tracks.size() != static_cast<std::size_t>(trackCount)) {
        record.tracks.clear();
    }
    if (record.tracks.empty()) record.tracks.resize(static_cast<std::size_t>(trackCount));

    for (int i = 0; i < trackCount; ++i) {
        TrackDetails details;
        details.channels = 2;
        if (ripper.readTrackDetails(i + 1, details) == -1) return false;
        media::MediaFileInfo& track = record.tracks[static_cast<std::size_t>(i)];
        if (record.album.empty()) record.album = details.albumTitle;
        if (record.artist.empty()) record.artist = details.albumPerformer;
        // CD-Text wins over the cache and the network for tracks.
        if (!details.performer.empty()) track.artist = details.performer;
        if (!details.title.empty()) track.title = details.title;
        track.track = details.number;
        if (track.duration.empty()) track.duration = details.duration;
        if (track.title.empty()) track.title = "Track" + details.number;
    }
    // A track names the disc's album and performer when it names none of its own, so that
    // the rows, the tags and the output folders say what the page shows for the disc.
    for (media::MediaFileInfo& track : record.tracks) {
        if (track.album.empty()) track.album = record.album;
        if (track.artist.empty()) track.artist = record.artist;
    }
    return !changed();
}

}  // namespace cd
