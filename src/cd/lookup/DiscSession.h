#pragma once

#include <string>
#include <vector>

#include "cd/lookup/LookupConfig.h"
#include "media/MediaAudioCDInfo.h"

namespace media {
class CoverPicture;
}

namespace cd {

// One disc on its way from the drive to the output folder, as the CD page and rezevud-convert
// both take it: the disc read and named (disc cache, MusicBrainz, CDDB, CD-Text, "Track01"),
// one row per track, the cover fetched, and "Folder.jpg" written beside the tracks once a job
// has extracted them. Runs on a worker thread; nothing here touches a window.
class DiscSession {
public:
    // The width of "Folder.jpg"; its height keeps the picture's proportions.
    static constexpr int kFolderPictureWidth = 200;

    DiscSession(LookupConfig config, std::string drive)
        : config_(std::move(config)), drive_(std::move(drive)) {}

    // Reads the disc; false when the drive holds no readable audio CD or its media changed
    // meanwhile. `checkAudio` first asks whether the drive holds an audio CD at all (a drive
    // not scanned before).
    bool read(bool checkAudio);

    const std::string& drive() const { return drive_; }
    // The disc as read: identifier, album, artist, genre, year and its tracks.
    const media::MediaAudioCDInfo& disc() const { return disc_; }
    // One row a track: its tags, and as its path the track's path on the drive (pathToAdd).
    std::vector<media::MediaFileInfo> rows() const;

    struct Cover {
        bool found = false;
        // Another fetch for this disc is running and will report the cover.
        bool busy = false;
        std::vector<unsigned char> bytes;  // as it came
    };
    // The disc's cover from the disc cache or the network.
    Cover fetchCover() const;

    // Writes `cover` as `folder` + "/Folder.jpg", kFolderPictureWidth wide; false when the
    // folder is empty or saving fails.
    static bool writeFolderPicture(const media::CoverPicture& cover, const std::string& folder);

private:
    LookupConfig config_;
    std::string drive_;
    media::MediaAudioCDInfo disc_;
};

}  // namespace cd
