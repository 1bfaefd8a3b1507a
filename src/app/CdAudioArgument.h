#pragma once

#include <string>

namespace app {

// The drive named by a "-CDAudio" argument. The desktop hands over a disc as a "cdda://"
// address ("cdda://sr0/", "cdda:///dev/sr0"), as its mounted path (".../cdda:host=sr0"), or
// as a device path, a track path ("/dev/sr0/Track03.cda") or a disc image; each becomes the
// drive's name ("/dev/sr0", or the image's path).
std::string cdAudioDrive(const std::string& argument);

}  // namespace app
