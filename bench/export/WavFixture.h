#pragma once

#include <string>

// Writes a 44.1 kHz stereo 16-bit WAV of music-like material, different for each index.
void writeBenchWav(const std::string& path, int index, int seconds);
