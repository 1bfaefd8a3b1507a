#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cd/CDRipper.h"
#include "cd/TrackDetails.h"

namespace cd {

// One CD track as a byte stream: a 46-byte RIFF header whose form type is "CDA_", then the
// track's raw audio read from the drive. Keeps the drive open and its tray locked while alive.
class CDRipperImpl : public CDRipper {
public:
    // At most this many sectors go to the drive per request.
    static constexpr int kSectorsPerRequest = 14;

    CDRipperImpl() = default;
    ~CDRipperImpl() override = default;

    // Opens the track named by a ".cda" path (the drive is the path's drive): 0, or -1 for a
    // bad name, no drive or disc, or a track that cannot be read (data track).
    int openTrack(const std::string& cdaPath);
    // Locks the tray and reads the details and size of track `index`; false on failure.
    bool prepare(int index);

    // Up to `size` bytes at the position: the count placed, 0 at the end, -1 on a read error.
    int read(unsigned char* buffer, int size);
    // Always -1: the stream is read-only.
    int write(const unsigned char* buffer, int size);
    // whence 0 (from the start), 1 (from the position), 2 (from the end); the new position, or
    // -1 (position unchanged) for another whence or a result outside 0 … data size + 46.
    std::int64_t seek(std::int64_t offset, int whence);

    int trackIndex() const { return trackIndex_; }
    const TrackDetails& details() const { return details_; }
    std::int64_t position() const { return position_; }
    // Audio bytes after the header (track length × 2352), or -1.
    std::int64_t dataSize() const { return dataSize_; }
    std::int32_t startSector() const { return startSector_; }

private:
    int trackIndex_ = 0;
    TrackDetails details_;
    std::array<unsigned char, kStreamHeaderBytes> header_{};
    std::int64_t position_ = 0;
    std::int64_t dataSize_ = -1;
    std::int32_t startSector_ = -1;
    std::vector<unsigned char> sectors_;
};

}  // namespace cd
