#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cd {

// Frames (1/75 s) between the start of the disc and logical block address 0.
inline constexpr int kLeadInFrames = 150;
// Bytes of one raw audio sector: 588 stereo frames of 16-bit samples.
inline constexpr int kRawSectorBytes = 2352;
// Track numbers a TOC can hold (1 … 99); slot 0 is the lead-out.
inline constexpr int kMaxTracks = 99;

// Control nibble bits of a TOC entry.
inline constexpr std::uint8_t kControlPreEmphasis = 0x1;
inline constexpr std::uint8_t kControlCopyPermitted = 0x2;
inline constexpr std::uint8_t kControlData = 0x4;
inline constexpr std::uint8_t kControlFourChannel = 0x8;

// A table of contents in libdiscid's layout, plus each track's control nibble.
struct Toc {
    int first = 0;  // first track number (1 … 99); 0 when empty
    int last = 0;   // last track number (first … 99); 0 when empty
    // Absolute frame offsets including the 150-frame lead-in: slot 0 the lead-out, slot n track n.
    std::array<int, kMaxTracks + 1> offsets{};
    std::array<std::uint8_t, kMaxTracks + 1> control{};  // control nibble of track n (slot n)

    int trackCount() const { return last >= first && first > 0 ? last - first + 1 : 0; }
    bool isData(int track) const;  // control bit 2 of track `track`; false out of range
    // True when first/last are in range and the offsets rise strictly up to the lead-out.
    bool isValid() const;

    bool operator==(const Toc&) const = default;
};

// The part of a full TOC that MusicBrainz identifies: data tracks at the end of the disc are
// left out and the lead-out moves to 11400 frames before the first of them, as libdiscid does
// for multi-session discs. An invalid TOC gives an empty one.
Toc audioSessionOf(const Toc& full);

// The MusicBrainz disc identifier of a TOC (28 characters) through libdiscid's discid_put;
// empty when libdiscid refuses the TOC.
std::string musicBrainzDiscId(const Toc& toc);

// What a CDDB query needs about a disc, from its full TOC (data tracks included).
struct CddbToc {
    std::uint32_t discId = 0;       // the freedb disc identifier, written "%08x"
    std::vector<int> frameOffsets;  // one per track, absolute frames including the lead-in
    int leadOutFrames = 0;          // absolute frame offset of the lead-out
    int discLengthSeconds = 0;      // lead-out seconds minus the first track's seconds
};

// The freedb identifier and positions of `full`; false for an empty or invalid TOC.
bool cddbTocOf(const Toc& full, CddbToc& out);

}  // namespace cd
