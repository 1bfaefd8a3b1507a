#pragma once

#include <string>

#include "cd/lookup/LookupConfig.h"
#include "media/MediaAudioCDInfo.h"

namespace cd {

// Turns the disc in a drive into its disc record: the disc cache first, then (only when the
// network is reachable, and only unambiguous answers) MusicBrainz and CDDB, then the disc's
// CD-Text, then generated "Track01" names. A drive is a device path or a disc image; a track
// path on the drive names it too.
class DiscReading {
public:
    explicit DiscReading(LookupConfig config) : config_(std::move(config)) {}

    // True when the drive holds a disc with at least one audio track.
    bool isAudioCD(const std::string& drive) const;
    // The album for the drive list ("Unknown album" when the disc names none); empty when
    // the drive holds no audio CD or reading it fails.
    std::string albumTitleForDriveList(const std::string& drive) const;
    // The MusicBrainz disc identifier, or empty.
    std::string discIdentifier(const std::string& drive) const;
    // Fills the record; false when the drive cannot be read or its media changed meanwhile
    // (the record is then partly filled and to be discarded).
    bool readDisc(media::MediaAudioCDInfo& record, const std::string& drivePath) const;

private:
    LookupConfig config_;
};

}  // namespace cd
