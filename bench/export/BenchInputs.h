#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Writes a 44.1 kHz stereo 16-bit WAV of music-like material, different for each index.
void writeBenchWav(const std::string& path, int index, int seconds);

// Writes `files` such WAVs (in01.wav, in02.wav...) into `folder`; their paths.
std::vector<std::string> writeBenchWavs(const std::filesystem::path& folder, int files,
                                        int seconds);

double median(std::vector<double> values);
