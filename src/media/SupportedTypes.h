#pragma once

#include <string>

#include "media/InputTypes.h"

namespace media {

// The texts the list pages build their "Load Files" filter from.
struct SupportedTypeTexts {
    // "*.ext;" for every extension of every input type, in order (shared ones repeat).
    std::string extensions;
    // Per type: description, " (", P, ")|", P, ";|" with P = "*.a;*.b" in lower case.
    std::string filter;
};

// Built on the first call (later and concurrent calls get the same texts).
const SupportedTypeTexts& supportedTypes();

// The texts for a given list of types.
SupportedTypeTexts buildSupportedTypes(const InputTypes& types);

}  // namespace media
