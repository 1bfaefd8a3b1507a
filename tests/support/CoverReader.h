#pragma once

#include <string>

namespace testing_support {

// The cover embedded in a media file as Debian's tools read it: metaflac for FLAC,
// vorbiscomment for Ogg Vorbis, opusinfo (and ffmpeg for the bytes) for Opus, exiftool (and
// ffprobe for the measures) for WMA, ffprobe and ffmpeg for the attached picture of MP3 and AIFF.
struct EmbeddedCover {
    bool found = false;
    std::string bytes;
    int type = -1;  // picture type; 3 is the front cover
    std::string mime;
    int width = 0, height = 0;  // -1 when the reader does not tell
    std::string readerOutput;   // what the tool said, for failure messages
};

// The file's cover, chosen by the file's extension; `scratch` is a folder for the tools' files.
EmbeddedCover embeddedCover(const std::string& path, const std::string& scratch);

// Writes a test card picture (`extension` ".jpg" or ".png") with the ffmpeg command.
bool writePicture(const std::string& path, int width, int height);

}  // namespace testing_support
