/*
 * Holds the process-wide prompt for messages and yes/no questions. Until another prompt is set, or
 * after null is set, a fallback writes both to standard error and answers every question No.
 */
#include "core/UserPrompt.h"

#include <atomic>
#include <cstdio>

namespace core {
namespace {

class StderrPrompt : public UserPrompt {
public:
    void message(const std::string& text, const std::string& caption, Icon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "%s: %s [answered No]\n", caption.c_str(), text.c_str());
        return false;
    }
};

StderrPrompt fallbackPrompt;
std::atomic<UserPrompt*> current{&fallbackPrompt};

}  // namespace

UserPrompt& prompt() {
    return *current.load();
}

UserPrompt* setPrompt(UserPrompt* p) {
    // Returns the previous prompt, so a caller can put it back later.
    return current.exchange(p ? p : &fallbackPrompt);
}

}  // namespace core
