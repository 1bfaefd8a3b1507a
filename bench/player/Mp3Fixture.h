#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes interleaved 16-bit samples into an MP3 file with FFmpeg's MP3 encoder; false on error.
bool writeMp3(const std::string& path, int sampleRate, int channels,
              const std::vector<std::int16_t>& interleaved, std::int64_t bitRate = 192000);
