#pragma once

#include <functional>
#include <string>

#include "app/CommandLine.h"

namespace app {

class PageSet;

// The arguments not yet acted on: filled at start-up and by every hand-over from a second
// start, carried out by the main window's regular tick through step().
class PendingArguments {
public:
    // Splits a command-line text onto the list (see splitCommandLine). A text with an
    // unterminated quotation mark adds nothing and returns -1; what was pending stays.
    int append(const std::u16string& text);
    // Called after every append that added arguments (the window's timer may be asleep).
    void setAppendHook(std::function<void()> hook) { appended_ = std::move(hook); }
    void clear() { list_.clear(); }
    const ArgumentList& list() const { return list_; }

    // Acts on the list when it is not empty, the program is not busy and no step is running
    // (a message box inside a step lets further ticks arrive): "-list FILE" opens a list file;
    // "-PAGE TEXT" selects that page and posts it "COMMAND_LINE"; anything else is tried as a
    // list file and otherwise added to the "Audio" page as media files. Returns the number of
    // arguments that were pending (0 when it did nothing).
    int step(PageSet& pages);

    // The caption of this program's message boxes: its file name without extension.
    static std::string caption();

private:
    void reportListResult(int result);

    ArgumentList list_;
    bool running_ = false;
    std::function<void()> appended_;
};

}  // namespace app
