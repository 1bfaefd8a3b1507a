#pragma once

#include <string>
#include <vector>

#include "cd/lookup/CddbRecords.h"
#include "cd/lookup/LookupConfig.h"
#include "media/MediaAudioCDInfo.h"

namespace cd {

// The whole CDDB lookup of one disc. Strict: only a server that knows exactly one entry, with
// no play order, names the disc.
class CFreeDB {
public:
    explicit CFreeDB(LookupConfig config) : config_(std::move(config)) {}

    // True when the record was filled; the table of contents comes from the drive.
    bool lookup(media::MediaAudioCDInfo& record, const std::string& drive);
    // The same with the disc's N track positions and its lead-out given.
    bool lookup(media::MediaAudioCDInfo& record, const std::vector<CCDDBTrackPosition>& toc);

private:
    LookupConfig config_;
};

}  // namespace cd
