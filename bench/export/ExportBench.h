#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What the export benches share: their inputs, the job they time and their statistics.

// Writes a 44.1 kHz stereo 16-bit WAV of music-like material, different for each index.
void writeBenchWav(const std::string& path, int index, int seconds);

// Writes `files` such WAVs (in01.wav, in02.wav...) into `folder`; their paths.
std::vector<std::string> writeBenchWavs(const std::filesystem::path& folder, int files,
                                        int seconds);

// Converts the inputs, as one album, to MP3 (LAME, 192 kBit/s, 44100 Hz, stereo) with priority
// "High" into `outDir` (emptied first), with or without ReplayGain tags; the wall seconds, or
// -1 when not every file converted.
double runMp3Job(const std::vector<std::string>& inputs, const std::string& outDir,
                 bool replayGain);

// CPU seconds (user + system) of this process (RUSAGE_SELF) or of its waited-for children
// (RUSAGE_CHILDREN).
double cpuSeconds(int who);

double median(std::vector<double> values);
