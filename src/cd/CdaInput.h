#pragma once

#include <memory>
#include <string>

#include "media/InputOpener.h"

namespace cd {

// Installs the CD-track input as the opener of ".cda" names (media::openInput). Called once
// at start-up by the program and the command-line tools; calling it again is harmless.
void registerCdInput();

// 100 when `buffer` holds more than 32 bytes starting "RIFF" with form type "CDA_"; else 0.
int probeCdaStream(const unsigned char* buffer, int size);

// Opens the ".cda" track `name` as FFmpeg input: the track's PCM through a custom AVIOContext
// and the "s16le" demuxer, with title, artist, album and track metadata from the disc.
// Same contract as media::InputOpenFn.
int openCdaInput(AVFormatContext** ctx, const std::string& name, AVDictionary** options,
                 std::unique_ptr<media::InputResource>& resource);

}  // namespace cd
