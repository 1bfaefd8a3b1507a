#pragma once

#include <string>

namespace core {

// One diagnostics line on standard output: "WARNING:where::line: text\n" or "ERROR:...".
void warning(const char* where, int line, const std::string& text);
void error(const char* where, int line, const std::string& text);

}  // namespace core
