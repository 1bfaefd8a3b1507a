/*
 * Writes labelled diagnostic lines to standard output, through one reporter that both warning and
 * error share.
 */
#include "core/Diagnostics.h"

#include <cstdio>
#include <mutex>

namespace core {
namespace {

void report(const char* level, const char* where, int line, const std::string& text) {
    // Lines from several threads must not interleave.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::printf("%s:%s::%d: %s\n", level, where, line, text.c_str());
    // Flushed at once, so that each line leaves the buffer before the call returns.
    std::fflush(stdout);
}

}  // namespace

void warning(const char* where, int line, const std::string& text) {
    report("WARNING", where, line, text);
}

void error(const char* where, int line, const std::string& text) {
    report("ERROR", where, line, text);
}

}  // namespace core
