#pragma once

#include <optional>
#include <string>
#include <vector>

namespace convert {

enum class Overwrite { Ask, Always, Never };

// The command line as given, before the stored settings fill the gaps.
struct ConvertOptions {
    std::optional<std::string> format;    // "mp3", "wav", "aiff", "wma", "ogg", "flac", "opus"
    std::optional<int> bitrate;           // kbit/s
    std::optional<int> compressionLevel;  // flac: 0 … 8
    std::optional<std::string> codec;
    std::optional<int> rate;  // Hz
    std::optional<int> channels;
    std::optional<int> priority;  // index into the priority list
    std::optional<std::string> output;
    std::optional<Overwrite> overwrite;
    bool replayGain = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
};

}  // namespace convert
