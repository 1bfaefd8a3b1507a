#pragma once

#include <map>
#include <string>

namespace testing_support {

// A media file's tags as the libraries read them back: the container's, then those only its
// streams carry (Ogg keeps them there). Empty when the file does not open.
std::map<std::string, std::string> tagsOf(const std::string& path);

}  // namespace testing_support
