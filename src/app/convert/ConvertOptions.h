#pragma once

#include <optional>
#include <string>

#include "convert/JobOptions.h"

namespace convert {

// Parses GNU-style options. On a usage error, returns nothing after writing the reason to
// standard error.
std::optional<ConvertOptions> parseOptions(int argc, char** argv);

const char* helpText();

// Writes the usage error and the hint to standard error.
void usageError(const std::string& reason);

}  // namespace convert
