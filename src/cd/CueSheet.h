#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cd/Toc.h"

namespace cd {

// A disc image described by a CUE sheet: its tracks laid out on the disc and where each of
// their sectors lives in the sheet's data files.
struct CueSheet {
    struct Track {
        int number = 0;
        std::uint8_t control = 0;      // control nibble from the track mode and FLAGS
        int sectorBytes = 0;           // bytes per sector in its file (2352 for audio)
        std::int32_t regionStart = 0;  // first logical block address of the track, pregap included
        std::int32_t regionEnd = 0;  // one past its last address (the next region or the lead-out)
        std::int32_t start = 0;      // logical block address of INDEX 01
        std::int32_t storedStart = 0;  // first address whose sector is stored in the file
        std::int32_t storedCount = 0;  // sectors stored in the file from storedStart on
        std::size_t file = 0;          // index into files
        std::int64_t fileOffset = 0;   // byte offset of sector storedStart in that file
    };

    std::string path;                // the sheet itself
    std::vector<std::string> files;  // paths of the data files, in sheet order
    std::vector<Track> tracks;       // in disc order, numbers consecutive
    std::int32_t leadOut = 0;        // logical block address of the lead-out
    std::string cdTextFile;          // path of the CDTEXTFILE; empty when none
    // The sheet's own CD-Text lines (TITLE, PERFORMER, SONGWRITER, COMPOSER, ARRANGER,
    // MESSAGE) by pack type 0x80 … 0x85: entry 0 the disc, entry n track n.
    std::array<std::vector<std::string>, 6> texts;

    // The full TOC (offsets with the 150-frame lead-in, control nibbles).
    Toc toc() const;
    // The track whose region holds logical block address `lba`, or null.
    const Track* trackAt(std::int32_t lba) const;
};

// Reads the CUE sheet at `path` and measures its data files. False, with `error` saying why,
// for a missing or unreadable sheet or data file, or a sheet that contradicts itself or its
// files.
bool loadCueSheet(const std::string& path, CueSheet& sheet, std::string& error);

}  // namespace cd
