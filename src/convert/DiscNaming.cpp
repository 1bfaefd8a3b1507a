/*
 * Reads each drive or disc image as a disc session and turns its tracks into rows. It keeps the
 * disc's cover twice: decoded for the folder picture, and as the raw bytes by drive for embedding.
 * It also counts the discs that could not be read.
 */
#include "convert/DiscNaming.h"

#include <algorithm>
#include <cstdio>

#include "cd/CDDrives.h"
#include "cd/lookup/DiscSession.h"
#include "export/MediaPaths.h"

namespace convert {

// A disc image is recognised from the argument alone, without listing the drives.
bool DiscNaming::isDrive(const std::string& argument) {
    if (cd::isDiscImage(argument)) return true;
    const std::vector<std::string> drives = cd::opticalDrives();
    // Otherwise only an exact match with a listed optical drive counts as a drive.
    return std::find(drives.begin(), drives.end(), argument) != drives.end();
}

bool DiscNaming::addDisc(const std::string& drive, exporter::ItemRows& rows) {
    cd::DiscSession disc(config_, drive);
    if (!disc.read(true)) {
        std::fprintf(stderr, "rezevud-convert: '%s': no audio CD could be read\n", drive.c_str());
        ++errors_;
        return false;
    }
    std::vector<exporter::ItemRows::Row> tracks;
    // Each track becomes a row through its path to add, and all of them are appended in one batch.
    for (const media::MediaFileInfo& track : disc.rows()) {
        tracks.push_back(
            exporter::ItemRows::fromListRow(exporter::rowFromInfo(track, track.pathToAdd)));
    }
    rows.append(std::move(tracks));
    const cd::DiscSession::Cover cover = disc.fetchCover();
    media::CoverPicture picture;
    // A cover is kept only when it was found and its bytes decode as a picture. Reading the same
    // drive twice adds a second decoded cover, so saveCover then declines.
    if (cover.found && picture.loadFromBytes(cover.bytes)) {
        covers_.push_back(std::move(picture));
        pictures_[drive] = cover.bytes;
    }
    return true;
}

bool DiscNaming::saveCover(const std::string& folder) const {
    // Tracks of several discs in one folder: whose cover would it be?
    if (covers_.size() != 1) return false;
    return cd::DiscSession::writeFolderPicture(covers_.front(), folder);
}

}  // namespace convert
