#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/convert/ConvertOptions.h"
#include "core/UserPrompt.h"
#include "export/JobObserver.h"

namespace convert {

// What the job dialog shows, on a terminal: report lines on standard output and, when
// standard error is a terminal, one progress bar per worker and the total below them.
// Also answers the questions of the job (overwrite: ask, always or never).
class TerminalView : public exporter::JobObserver, public core::UserPrompt {
public:
    TerminalView(Overwrite overwrite, bool drawProgress);
    ~TerminalView() override;

    // How many progress slots the running job uses.
    void setWorkers(int workers);

    void slotChanged(int slot, const std::string& label, int percent) override;
    void totalChanged(const std::string& label, int done, int total) override;
    void reportCleared(const std::string& firstLine) override;
    void reportLine(const std::string& line) override;
    void runningChanged(bool running) override;
    bool askOverwrite(const std::string& text, const std::string& caption) override;

    void message(const std::string& text, const std::string& caption, Icon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;

private:
    struct Bar {
        std::string label;
        int percent = 0;
    };
    void print(const std::string& line);
    void clear();
    void draw(bool force);
    std::string barLine(const std::string& label, int percent, const std::string& tail) const;

    Overwrite overwrite_;
    bool drawProgress_;
    std::vector<Bar> slots_;
    Bar total_{"Total: ", 0};
    std::string totalText_;
    int drawnLines_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace convert
