#pragma once

#include <string>

#include "core/UserPrompt.h"

namespace exporter {

// What the job dialog (or the command line) shows of a job. Called on the thread that drives
// the runner's tick(), never on a worker.
class JobObserver {
public:
    virtual ~JobObserver() = default;

    // Progress slot `slot` (the worker number) shows `label` with its bar at `percent`.
    virtual void slotChanged(int slot, const std::string& label, int percent) {
        (void)slot, (void)label, (void)percent;
    }
    // The total label ("Completed: %d/%d") and the whole-job bar at `done` of `total`.
    virtual void totalChanged(const std::string& label, int done, int total) {
        (void)label, (void)done, (void)total;
    }
    // The report box was emptied and starts with `firstLine` ("Report:").
    virtual void reportCleared(const std::string& firstLine) { (void)firstLine; }
    // One more report line, without line end.
    virtual void reportLine(const std::string& line) { (void)line; }
    // True when a job starts ("Stop" on; "Close", format, "Convert" and priority off), false
    // when it has ended.
    virtual void runningChanged(bool running) { (void)running; }
    // The overwrite question; Yes replaces the file.
    virtual bool askOverwrite(const std::string& text, const std::string& caption) {
        return core::prompt().askYesNo(text, caption);
    }
};

}  // namespace exporter
