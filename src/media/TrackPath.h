#pragma once

#include <string>

namespace media {

// A CD track is addressed as its drive's name + "/Track%02d.cda" (for example
// /dev/sr0/Track03.cda).
std::string trackPath(const std::string& drive, int number);

// The track number of a ".cda" path: the digits right before the first ".cda" of its last
// component; -1 when there is no ".cda" or no digit stands before it ("/Track07.cda" gives 7,
// "/Track.cda" gives -1).
int trackNumberOfPath(const std::string& path);

// True when the name's extension (from its last ".") is exactly ".cda" (lower case only).
bool isCdaName(const std::string& name);

// The drive a path belongs to: the text before a final "/Track….cda" component, or the whole
// text when it names no track (a drive name itself).
std::string driveOfPath(const std::string& path);

}  // namespace media
