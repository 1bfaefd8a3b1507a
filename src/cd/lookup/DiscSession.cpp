#include "cd/lookup/DiscSession.h"

#include "cd/lookup/CoverFetch.h"
#include "cd/lookup/DiscReading.h"
#include "media/CoverPicture.h"
#include "media/TrackPath.h"

namespace cd {

bool DiscSession::read(bool checkAudio) {
    const DiscReading reading(config_);
    if (checkAudio && !reading.isAudioCD(drive_)) return false;
    return reading.readDisc(disc_, drive_);
}

std::vector<media::MediaFileInfo> DiscSession::rows() const {
    std::vector<media::MediaFileInfo> out = disc_.tracks;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].pathToAdd = media::trackPath(drive_, static_cast<int>(i) + 1);
    }
    return out;
}

DiscSession::Cover DiscSession::fetchCover() const {
    media::MediaAudioCDInfo fetched = disc_;
    Cover cover;
    cover.found = cd::fetchCover(fetched, config_) && !fetched.coverPicture.empty();
    cover.busy = fetched.coverFetchBusy;
    if (cover.found) cover.bytes = std::move(fetched.coverPicture);
    return cover;
}

bool DiscSession::writeFolderPicture(const media::CoverPicture& cover, const std::string& folder) {
    if (folder.empty()) return false;
    return cover.saveJpeg(folder + "/Folder.jpg", kFolderPictureWidth);
}

}  // namespace cd
