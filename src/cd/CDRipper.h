#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cd/CdDevice.h"
#include "cd/Toc.h"
#include "cd/TrackDetails.h"

namespace cd {

// Device access to one drive (a real drive or a disc image): its TOC, CD-Text, track details
// and disc identifiers. Every reading operation gives -1 when the drive is not open, holds no
// disc or has no TOC. One thread at a time; each user has its own object.
class CDRipper {
public:
    CDRipper() = default;
    virtual ~CDRipper();
    CDRipper(const CDRipper&) = delete;
    CDRipper& operator=(const CDRipper&) = delete;

    // Closes, then opens `drive` (device path or CUE sheet path) and reads its TOC; false,
    // and closed, when either fails.
    bool open(const std::string& drive);
    // Allows removing the disc again and releases the drive.
    void close();
    bool isOpen() const { return device_ != nullptr; }
    // The drive named by the last open.
    const std::string& deviceName() const { return deviceName_; }

    // Keeps the disc in the drive until close.
    bool lockTray();
    // True when the disc is present and ready.
    bool isMediaPresent();

    // Tracks in the libdiscid TOC (last - first + 1), or -1.
    int trackCount();
    // Of those, the tracks that are audio by the disc's TOC control bits, or -1.
    int audioTrackCount();
    // Logical block address of the 1-based track `index`, or -1.
    int trackStart(int index);
    // Sectors of track `index`: distance to the next track (or lead-out) minus 1; -1 when that
    // is 0 or the index is out of range.
    int trackLength(int index);
    // Fills `details` for track `index` (texts from CD-Text, duration, channels, stream
    // header): 1, or -1 when the track cannot be read or is a data track.
    int readTrackDetails(int index, TrackDetails& details);

    // The libdiscid TOC read at open (the audio session); empty when closed.
    const Toc& discToc() const { return discToc_; }
    // The disc's full TOC read at open, data tracks included; empty when closed.
    const Toc& fullToc() const { return fullToc_; }
    // The MusicBrainz disc identifier of the open disc; empty when closed or refused.
    std::string musicBrainzDiscId() const;
    // The freedb identifier and positions of the open disc; false when closed.
    bool cddbToc(CddbToc& out) const;

protected:
    // Reads `count` raw sectors from `lba`; on failure tells the user through core::prompt()
    // ("Error reading CD ROM sector …") and gives false.
    bool readRawSectors(std::int32_t lba, int count, unsigned char* buffer);

private:
    bool ready();

    std::string deviceName_;
    std::unique_ptr<CdDevice> device_;
    Toc discToc_;
    Toc fullToc_;
    bool trayLocked_ = false;
};

}  // namespace cd
