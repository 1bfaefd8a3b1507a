#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace cd {

// Bytes of one CD-Text pack: type, track, sequence, flags/position, 12 text bytes, CRC.
inline constexpr int kCdTextPackBytes = 18;
// Bytes of the header a drive puts in front of the packs.
inline constexpr int kCdTextHeaderBytes = 4;

// The texts of a CD-Text block: one list per pack type 0x80 … 0x8F, entry 0 the disc, entry n
// track n (UTF-8).
struct CdTexts {
    std::array<std::vector<std::string>, 16> lists;

    const std::string& title(int track) const { return text(0x80, track); }
    const std::string& performer(int track) const { return text(0x81, track); }
    // The entry of pack type `type` for `track`; empty when absent.
    const std::string& text(int type, int track) const;
};

// Walks the packs of a raw CD-Text reply (4-byte header, then packs) for a disc whose last track
// number is `lastTrack`: strings carry across packs, a string that starts inside a pack reaches
// the next track, double-byte packs are read as UTF-16BE. Only whole packs inside `size` bytes
// are read.
CdTexts parseCdText(const unsigned char* block, std::size_t size, int lastTrack);

}  // namespace cd
