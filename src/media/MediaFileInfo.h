#pragma once

#include <cstdint>
#include <string>

namespace media {

// The texts of one list row, carried between threads (UTF-8).
struct MediaFileInfo {
    std::string track;  // "%02d", or empty
    std::string artist;
    std::string title;
    std::string album;
    std::string genre;
    std::string duration;   // "%02d:%02d:%02d", or empty
    std::string pathToAdd;  // a path the receiver adds as a new row first; empty for ordinary files

    static MediaFileInfo makeBlank() { return {}; }
    // Reads the file's tags and duration; never fails (an unreadable file gives only a title).
    static MediaFileInfo makeFromFile(const std::string& path);

    // "%02d:%02d:%02d" of whole seconds.
    static std::string durationText(std::int64_t microseconds);
    // "%02d" of a track number; empty for 0.
    static std::string trackText(int track);
    // The file name without folders and without its last extension.
    static std::string titleFromPath(const std::string& path);

    bool operator==(const MediaFileInfo&) const = default;
};

}  // namespace media
