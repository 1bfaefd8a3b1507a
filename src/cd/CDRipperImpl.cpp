#include "cd/CDRipperImpl.h"

#include <algorithm>
#include <cstring>

#include "media/TrackPath.h"

namespace cd {

int CDRipperImpl::openTrack(const std::string& cdaPath) {
    int index = media::trackNumberOfPath(cdaPath);
    if (index < 1) return -1;
    if (!open(media::driveOfPath(cdaPath)) || !prepare(index)) {
        close();
        return -1;
    }
    return 0;
}

bool CDRipperImpl::prepare(int index) {
    trackIndex_ = index;
    lockTray();
    details_ = TrackDetails{};
    if (readTrackDetails(index, details_) == -1) return false;
    header_ = details_.streamHeader;
    std::memcpy(&header_[8], "CDA_", 4);
    int length = trackLength(index);
    dataSize_ = length == -1 ? -1 : static_cast<std::int64_t>(length) * kRawSectorBytes;
    startSector_ = trackStart(index);
    position_ = 0;
    // No settling pause: neither libcdio nor an image needs one.
    return startSector_ >= 0 && dataSize_ >= 0;
}

int CDRipperImpl::read(unsigned char* buffer, int size) {
    if (size <= 0) return 0;
    int copied = 0;
    if (position_ < kStreamHeaderBytes) {
        int n = std::min<int>(kStreamHeaderBytes - static_cast<int>(position_), size);
        std::memcpy(buffer, header_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        copied = n;
    }
    std::int64_t d = position_ - kStreamHeaderBytes;
    if (d > dataSize_) return -1;
    std::int64_t wanted = std::min<std::int64_t>(size - copied, dataSize_ - d);
    while (wanted > 0) {
        auto first = static_cast<std::int32_t>(startSector_ + d / kRawSectorBytes);
        auto skip = static_cast<int>(d % kRawSectorBytes);
        int n = static_cast<int>(std::min<std::int64_t>(
            (skip + wanted + kRawSectorBytes - 1) / kRawSectorBytes, kSectorsPerRequest));
        std::int64_t bytes = static_cast<std::int64_t>(n) * kRawSectorBytes;
        auto take = static_cast<int>(std::min<std::int64_t>(bytes - skip, wanted));
        if (skip == 0 && take == bytes) {
            // Whole sectors go straight to the caller.
            if (!readRawSectors(first, n, buffer + copied)) return -1;
        } else {
            sectors_.resize(static_cast<std::size_t>(bytes));
            if (!readRawSectors(first, n, sectors_.data())) return -1;
            std::memcpy(buffer + copied, sectors_.data() + skip, static_cast<std::size_t>(take));
        }
        copied += take;
        d += take;
        position_ += take;
        wanted -= take;
    }
    return copied;
}

int CDRipperImpl::write(const unsigned char*, int) {
    return -1;
}

std::int64_t CDRipperImpl::seek(std::int64_t offset, int whence) {
    // No stream is near this long; larger offsets could only overflow the sums below.
    if (offset > (std::int64_t{1} << 40) || offset < -(std::int64_t{1} << 40)) return -1;
    std::int64_t target;
    switch (whence) {
        case 0:
            target = offset;
            break;
        case 1:
            target = position_ + offset;
            break;
        case 2:
            target = dataSize_ + kStreamHeaderBytes + offset;
            break;
        default:
            return -1;
    }
    if (target < 0 || target > dataSize_ + kStreamHeaderBytes) return -1;
    position_ = target;
    return position_;
}

}  // namespace cd
