#include "app/convert/DiscNaming.h"

#include <algorithm>
#include <cstdio>

#include "cd/CDDrives.h"
#include "cd/lookup/CoverFetch.h"
#include "cd/lookup/DiscReading.h"
#include "media/TrackPath.h"

namespace convert {

bool DiscNaming::isDrive(const std::string& argument) {
    if (cd::isDiscImage(argument)) return true;
    const std::vector<std::string> drives = cd::opticalDrives();
    return std::find(drives.begin(), drives.end(), argument) != drives.end();
}

bool DiscNaming::addDisc(const std::string& drive, std::vector<exporter::listfile::ListRow>& rows) {
    cd::DiscReading reading(config_);
    media::MediaAudioCDInfo record;
    if (!reading.isAudioCD(drive) || !reading.readDisc(record, drive)) {
        std::fprintf(stderr, "rezevud-convert: '%s': no audio CD could be read\n", drive.c_str());
        ++errors_;
        return false;
    }
    for (std::size_t i = 0; i < record.tracks.size(); ++i) {
        const media::MediaFileInfo& t = record.tracks[i];
        const std::string album = t.album.empty() ? record.album : t.album;
        const std::string artist = t.artist.empty() ? record.artist : t.artist;
        rows.push_back({true,
                        {t.track, artist, t.title, album, t.genre, t.duration,
                         media::trackPath(drive, static_cast<int>(i) + 1)}});
    }
    media::MediaAudioCDInfo withCover = record;
    if (cd::fetchCover(withCover, config_)) {
        media::CoverPicture cover;
        if (cover.loadFromBytes(withCover.coverPicture)) {
            covers_.push_back(std::move(cover));
            pictures_[drive] = withCover.coverPicture;
        }
    }
    return true;
}

bool DiscNaming::saveCover(const std::string& folder) const {
    // Tracks of several discs in one folder: whose cover would it be?
    if (covers_.size() != 1 || folder.empty()) return false;
    return covers_.front().saveJpeg(folder + "/Folder.jpg", 200);
}

}  // namespace convert
