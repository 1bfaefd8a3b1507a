#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageNames.h"
#include "core/Obj.h"
#include "export/ExportFormats.h"
#include "export/JobObserver.h"
#include "export/RowSource.h"

namespace core {
class Settings;
}

namespace exporter {

class ExportWorker;
struct JobQueue;

// The conversion and extraction job without its window: the "DialogExport" endpoint, the
// job queue, the workers and the report. The job dialog and rezevud-convert both drive it:
// start() for "Convert", stop() for "Stop", and tick() every 20 ms on their own thread.
class JobRunner {
public:
    static constexpr const char* kEndpointName = msg::endpoints::DialogExport;
    static constexpr int kSlots = 4;
    static constexpr int kMessagesPerTick = 10;

    struct Slot {
        std::string label = "File: ";
        int percent = 0;
    };

    // Whether the constructor fills the format pages or leaves that to fillPages().
    enum class PageFill { Now, Later };

    // `opener`: the page that opened the job, told "END_CONVERSION" when it has a name.
    explicit JobRunner(JobObserver* observer = nullptr, msg::Obj* opener = nullptr,
                       PageFill fill = PageFill::Now);
    // Stops a running job and waits for its workers.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Selects the stored "exportFormat" (entry 0 when it names none) and "exportPriority".
    void loadSettings(const core::Settings& settings);

    std::vector<ExportFormat>& formats() { return formats_; }
    int formatIndex() const { return formatIndex_; }
    bool setFormatIndex(int index);
    CPageDialog& page() { return *formats_[formatIndex_].page; }
    // Puts every page's value lists and defaults in place (the dialog does this once shown).
    void fillPages();
    bool pagesFilled() const { return pagesFilled_; }
    int priorityIndex() const { return priorityIndex_; }
    bool setPriorityIndex(int index);
    // Whether each output gets its ReplayGain tags (off at first); refused while a job runs.
    bool setReplayGain(bool on);
    bool replayGain() const { return replayGain_; }
    // The folder under which artist and album folders are made.
    void setOutputFolder(const std::string& folder);
    const std::string& outputFolder() const { return outputFolder_; }
    // The cover of the disc in `drive`, embedded in every file extracted from its tracks by
    // the jobs started after this; an empty picture forgets it.
    void setDiscCover(const std::string& drive, std::vector<unsigned char> picture);

    // "Convert": creates the output folder, stores the format and priority in `settings`
    // (when given), stores the page and starts the workers on every row that is not unticked.
    // False, with nothing started, while a job runs, when the folder cannot be created
    // (message "Error creating directory '…'") or when the page refuses.
    bool start(const RowSource& rows, core::Settings* settings);
    // "Stop": every engine stops; the files being converted are deleted, the rest dropped.
    void stop();
    bool running() const { return running_; }

    // Whether a tick also asks the overwrite questions that came in, or keeps them for
    // askQuestions() (a window asks from outside its timer, so that the timer runs on while
    // the question box is open).
    enum class Questions { AskNow, Keep };

    // Handles at most 10 queued messages; returns how many. May be called again while the
    // observer shows a question (a modal box runs the caller's event loop): that tick goes on
    // with the job and keeps further questions until the one on screen is answered.
    int tick(Questions questions = Questions::AskNow);
    // Waits up to `timeout` for a message, then handles it and at most 9 more.
    int waitAndTick(std::chrono::milliseconds timeout);
    // Asks the waiting overwrite questions one after another and answers each engine; returns
    // at once when called while a question is already on screen.
    void askQuestions();

    int total() const { return total_; }
    int converted() const { return converted_; }
    int failed() const { return failed_; }
    int workersStarted() const { return workersStarted_; }
    // Overwrite questions not yet asked.
    std::size_t questionsWaiting() const { return questions_.size(); }
    const Slot& slot(int index) const { return slots_.at(index); }
    std::string totalLabel() const;
    // The report box's lines, the first being "Report:".
    const std::vector<std::string>& report() const { return report_; }

private:
    // Handles up to `limit` queued messages; returns how many.
    int drain(int limit);
    void handle(msg::Message& message);
    void addReportLine(const std::string& line);
    void countResult();
    void endJob();
    void setSlot(int index, std::string label, int percent);

    // An engine's "OVERWRITE_FILE": who asks (its endpoint) and about which path.
    struct Question {
        std::string replyTo;
        std::string path;
        int job = 0;
    };

    JobObserver* observer_;
    msg::Obj* opener_;
    msg::Obj endpoint_;
    std::vector<ExportFormat> formats_;
    int formatIndex_ = 0;
    int priorityIndex_ = 3;
    bool replayGain_ = false;
    std::string outputFolder_;
    std::map<std::string, std::shared_ptr<const std::vector<unsigned char>>> discCovers_;

    std::shared_ptr<JobQueue> queue_;
    std::vector<std::unique_ptr<ExportWorker>> workers_;

    bool pagesFilled_ = false;
    bool running_ = false;
    int job_ = 0;  // counts started jobs, so that an answer never reaches a later job's engine
    std::deque<Question> questions_;
    bool asking_ = false;
    int total_ = 0;
    int converted_ = 0;
    int failed_ = 0;
    int workersStarted_ = 0;
    std::array<Slot, kSlots> slots_;
    std::vector<std::string> report_;
};

}  // namespace exporter
