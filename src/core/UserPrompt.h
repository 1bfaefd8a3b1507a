#pragma once

#include <string>

namespace core {

// Every modal question and message box of the non-UI code goes through this seam. The window
// installs one that shows real message boxes (on its own thread); the command line installs one
// for the terminal; tests install their own. Implementations must be callable from any thread.
class UserPrompt {
public:
    enum class Icon { Information, Warning, Error, Question };

    virtual ~UserPrompt() = default;
    // A message with an OK button.
    virtual void message(const std::string& text, const std::string& caption, Icon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
};

// The process-wide prompt; the default writes messages to standard error and answers No.
UserPrompt& prompt();
// Installs `p` (not owned; null restores the default). Returns the previous one.
UserPrompt* setPrompt(UserPrompt* p);

}  // namespace core
