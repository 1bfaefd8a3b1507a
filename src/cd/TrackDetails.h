#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cd {

// Size of the RIFF header in front of a track's audio stream.
inline constexpr int kStreamHeaderBytes = 46;

// What one track of a disc says about itself (texts are UTF-8).
struct TrackDetails {
    std::string number;          // 1-based track index, "%02d"
    std::string performer;       // CD-Text performer of the track
    std::string title;           // CD-Text title of the track
    std::string albumTitle;      // CD-Text title of the disc
    std::string albumPerformer;  // CD-Text performer of the disc
    std::string duration;        // "%02d:%02d:%02d"
    std::int32_t channels = 2;   // 4 for a four-channel track
    std::array<unsigned char, kStreamHeaderBytes>
        streamHeader{};  // RIFF WAVE header, little-endian

    bool operator==(const TrackDetails&) const = default;
};

// The 46-byte RIFF WAVE header (18-byte format chunk) of 44100 Hz 16-bit PCM with `channels`
// channels and `dataSize` bytes of data (-1 when unknown is written as 0xFFFFFFFF).
std::array<unsigned char, kStreamHeaderBytes> makeStreamHeader(int channels, std::int64_t dataSize);

// "%02d:%02d:%02d" of a sector count at 75 sectors per second.
std::string durationOfSectors(int sectors);

}  // namespace cd
