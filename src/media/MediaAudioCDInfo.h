#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/MediaFileInfo.h"

namespace media {

// What is known about one audio CD; copies are deep.
struct MediaAudioCDInfo {
    std::int32_t trackCount = 0;
    std::string artist;
    std::string album;
    std::string year;
    std::string genre;
    std::string discLength;    // CDDB disc length in seconds, decimal
    std::string coverAddress;  // absolute address of the cover picture
    std::vector<unsigned char> coverPicture;
    std::int32_t coverFetchBusy = 0;
    std::vector<MediaFileInfo> tracks;
    std::string coverSearchKey;  // the shop product identifier (MusicBrainz asin)
    std::string discId;          // MusicBrainz disc identifier; the cache key
    std::string releaseId;  // MusicBrainz release identifier, names the Cover Art Archive entry

    bool operator==(const MediaAudioCDInfo&) const = default;
};

}  // namespace media
