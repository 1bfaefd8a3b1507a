#pragma once

#include "media/InputTypes.h"

namespace mffmpg {

// The media library's input types: parallel lists of descriptions and comma-separated
// extension lists (for example "mov,mp4,m4a").
using InputTypes = media::InputTypes;

// Prepares the media library once at start-up (quiet logging); true when usable.
bool initMediaLibrary();

// The input formats in the library's order; GIF is left out. Built once, then reused.
const InputTypes& supportedInputTypes();

}  // namespace mffmpg
