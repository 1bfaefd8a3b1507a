#pragma once

#include <string>
#include <vector>

namespace mffmpg {

// The media library's input types as the file dialogs offer them: parallel lists, one entry
// per input format, each extension list comma-separated (for example "mov,mp4,m4a").
struct InputTypes {
    std::vector<std::string> descriptions;
    std::vector<std::string> extensions;
};

// Prepares the media library once at start-up (quiet logging); true when usable.
bool initMediaLibrary();

// The input formats in the library's order; GIF is left out. Built once, then reused.
const InputTypes& supportedInputTypes();

}  // namespace mffmpg
