#pragma once

#include <string>
#include <vector>

namespace cd {

// True when `name` has a disc image's extension (".cue", any case), existing or not.
bool hasDiscImageExtension(const std::string& name);

// True when `name` names a disc image standing in for a drive: an existing CUE sheet file.
bool isDiscImage(const std::string& name);

// The system's optical drives (device paths, in libcdio's stable order). Any thread may ask: one
// listing runs at a time, since libcdio reads the mount table through non-reentrant calls.
std::vector<std::string> opticalDrives();

// The drive list: the optical drives followed by the disc images the user added, without
// duplicates and without images that no longer exist. Clears every drive's change flag.
std::vector<std::string> listCdDrives(const std::vector<std::string>& addedImages);

}  // namespace cd
