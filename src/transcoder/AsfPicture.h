#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transcoder/CoverArt.h"

namespace mffmpg {

// The WM/Picture attribute's value: picture type (front cover), data length, MIME type and
// an empty description in UTF-16LE, the picture.
std::vector<std::uint8_t> wmPictureValue(const CoverArt& cover);

// Adds the cover as a WM/Picture attribute to an ASF header object held in `header` (the
// file's first object, whole): in the Extended Content Description Object when its value fits
// that object's 16-bit length, else in the Metadata Library Object of the Header Extension.
// Sizes, counts and the File Properties' file size follow. False, `header` untouched, when
// the header is not one this understands.
bool addAsfPicture(std::vector<std::uint8_t>& header, const CoverArt& cover);

// The same on a finished ASF file. 1 added, 0 left as it was (not an ASF header this
// understands), -1 when reading or writing the file failed (it may then be damaged).
int addAsfPictureToFile(const std::string& path, const CoverArt& cover);

}  // namespace mffmpg
