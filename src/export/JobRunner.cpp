#include "export/JobRunner.h"

#include <cstdio>
#include <filesystem>

#include "core/MessageNames.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "export/ExportWorker.h"
#include "export/Priority.h"
#include "media/TrackPath.h"
#include "transcoder/StopFlag.h"

namespace exporter {
namespace {

// printf-style text of any length (display names come from tags and can be long).
std::string format(const char* pattern, auto... values) {
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

}  // namespace

JobRunner::JobRunner(JobObserver* observer, msg::Obj* opener, PageFill fill)
    : observer_(observer), opener_(opener), formats_(makeExportFormats()) {
    endpoint_.init(kEndpointName);
    if (fill == PageFill::Now) fillPages();
}

void JobRunner::fillPages() {
    for (ExportFormat& f : formats_) f.page->fill();
    pagesFilled_ = true;
}

JobRunner::~JobRunner() {
    // Nobody is watching any more; let the workers see the flag and wind down.
    observer_ = nullptr;
    opener_ = nullptr;
    if (running_) {
        stop();
        while (running_) waitAndTick(std::chrono::milliseconds(20));
    }
}

void JobRunner::loadSettings(const core::Settings& settings) {
    std::optional<int> format = settings.settingInt("exportFormat");
    setFormatIndex(format && *format >= 0 && *format < kFormatCount ? *format : 0);
    priorityIndex_ = priorityIndexOf(settings.setting("exportPriority"));
}

bool JobRunner::setFormatIndex(int index) {
    if (running_ || index < 0 || index >= static_cast<int>(formats_.size())) return false;
    formatIndex_ = index;
    return true;
}

bool JobRunner::setReplayGain(bool on) {
    if (running_) return false;
    replayGain_ = on;
    return true;
}

bool JobRunner::setPriorityIndex(int index) {
    if (running_ || index < 0 || index >= static_cast<int>(priorityNames().size())) return false;
    priorityIndex_ = index;
    return true;
}

void JobRunner::setOutputFolder(const std::string& folder) {
    outputFolder_ = folder;
    while (outputFolder_.size() > 1 && outputFolder_.back() == '/') outputFolder_.pop_back();
}

void JobRunner::setDiscCover(const std::string& drive, std::vector<unsigned char> picture) {
    if (picture.empty()) {
        discCovers_.erase(drive);
    } else {
        discCovers_[drive] = std::make_shared<const std::vector<unsigned char>>(std::move(picture));
    }
}

std::string JobRunner::totalLabel() const {
    return format("Completed: %d/%d", converted_ + failed_, total_);
}

bool JobRunner::start(const RowSource& rows, core::Settings* settings) {
    if (running_) return false;

    std::error_code ec;
    std::filesystem::create_directories(outputFolder_, ec);
    if (outputFolder_.empty() || !std::filesystem::is_directory(outputFolder_, ec)) {
        core::prompt().message("Error creating directory '" + outputFolder_ + "'", "Convert files",
                               core::UserPrompt::Icon::Error);
        return false;
    }
    if (settings) {
        settings->writeString(core::Settings::kSection, "exportPriority",
                              priorityNames()[priorityIndex_]);
        settings->writeInt(core::Settings::kSection, "exportFormat", formatIndex_);
        settings->sync();
    }
    ExportFormat& format = formats_[formatIndex_];
    if (format.page->store() < 0) return false;

    running_ = true;
    ++job_;
    if (observer_) observer_->runningChanged(true);
    msg::setStatusText("Converting files.");
    msg::beginWaitByMessage();

    auto queue = std::make_shared<JobQueue>();
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.isUnticked(row)) continue;
        JobItem item{rows.text(row, 1), rows.text(row, 2), rows.text(row, 3), rows.text(row, 4),
                     rows.text(row, 5), rows.text(row, 6), rows.text(row, 7), nullptr};
        if (media::isCdaName(item.path)) {
            auto cover = discCovers_.find(media::driveOfPath(item.path));
            if (cover != discCovers_.end()) item.cover = cover->second;
        }
        queue->items.push_back(std::move(item));
    }
    if (replayGain_) {
        for (const JobItem& item : queue->items)
            ++queue->albums[albumFolder(outputFolder_, item)].pending;
    }
    total_ = static_cast<int>(queue->items.size());
    converted_ = failed_ = 0;
    mffmpg::setStopFlag(0);

    // Counted before any worker runs, so that an early "END_THREAD" cannot end the job.
    workersStarted_ = workerCount(priorityIndex_, queue->items.size());
    queue->workerCounter = workersStarted_;
    queue_ = queue;

    report_.assign(1, "Report:");
    if (observer_) {
        observer_->reportCleared(report_.front());
        observer_->totalChanged(totalLabel(), 0, total_);
    }
    for (int i = 0; i < kSlots; ++i) setSlot(i, "File: ", 0);

    workers_.clear();
    for (int number = 0; number < workersStarted_; ++number) {
        WorkerSetup setup;
        setup.number = number;
        setup.priority = priorityIndex_;
        setup.outputFolder = outputFolder_;
        setup.extension = format.extension;
        setup.settings = format.page->record();
        setup.replayGain = replayGain_;
        setup.dialog = &endpoint_;
        setup.queue = queue;
        workers_.push_back(std::make_unique<ExportWorker>(std::move(setup)));
    }
    for (auto& worker : workers_) worker->start();
    return true;
}

void JobRunner::stop() {
    mffmpg::setStopFlag(1);
}

int JobRunner::tick(Questions questions) {
    const int handled = drain(kMessagesPerTick);
    if (questions == Questions::AskNow) askQuestions();
    return handled;
}

int JobRunner::waitAndTick(std::chrono::milliseconds timeout) {
    std::unique_ptr<msg::Message> first = endpoint_.waitNext(timeout);
    if (!first) return 0;
    handle(*first);
    const int handled = 1 + drain(kMessagesPerTick - 1);
    askQuestions();
    return handled;
}

int JobRunner::drain(int limit) {
    int handled = 0;
    while (handled < limit) {
        std::unique_ptr<msg::Message> message = endpoint_.takeNext();
        if (!message) break;
        handle(*message);
        ++handled;
    }
    return handled;
}

void JobRunner::handle(msg::Message& message) {
    const std::string& name = message.name;
    if (name == msg::names::SET_FILE_PROGRESS) {
        const int* slotNumber = message.payload.get<int>();
        if (!slotNumber || *slotNumber < 0 || *slotNumber >= kSlots) return;
        Slot& slot = slots_[*slotNumber];
        if (message.text.starts_with("File: ")) {
            setSlot(*slotNumber, message.text, 0);
        } else if (message.text.starts_with("Completed.")) {
            setSlot(*slotNumber, message.text, 100);
        } else {
            setSlot(*slotNumber, slot.label, std::min(slot.percent + 1, 100));
        }
    } else if (name == msg::names::FILE_COMPLETED) {
        const FileCompleted* done = message.payload.get<FileCompleted>();
        std::string line = format("File '%s' completed in %0.02f seconds", message.text.c_str(),
                                  done ? done->seconds : 0.0);
        if (done && !done->note.empty()) line += "; " + done->note;
        addReportLine(line);
        ++converted_;
        countResult();
    } else if (name == msg::names::ERROR) {
        addReportLine("ERROR:   " + message.text);
        ++failed_;
        countResult();
    } else if (name == msg::names::WARNING) {
        // A file already counted lacks something (its album tags): a line, not a failure.
        addReportLine("WARNING:   " + message.text);
    } else if (name == msg::names::OVERWRITE_FILE) {
        const std::string* path = message.payload.get<std::string>();
        questions_.push_back({message.text, path ? *path : std::string(), job_});
    } else if (name == msg::names::END_THREAD) {
        bool last = false;
        if (queue_) {
            std::lock_guard guard(queue_->lock);
            last = --queue_->workerCounter == 0;
        }
        if (last) endJob();
    }
}

void JobRunner::askQuestions() {
    // One box at a time: a tick run by the box on screen leaves its questions to this loop.
    if (asking_) return;
    asking_ = true;
    while (!questions_.empty()) {
        const Question question = questions_.front();
        questions_.pop_front();
        const std::string text =
            "File   '" + question.path + "'\r\nalready exists, you want overwrite it?";
        // While stopping, and with nobody to ask, the answer is no.
        const bool ask = running_ && job_ == question.job && !mffmpg::stopRequested();
        bool yes = ask && (observer_ ? observer_->askOverwrite(text, "OVERWRITE FILE?")
                                     : core::prompt().askYesNo(text, "OVERWRITE FILE?"));
        // The job may have been stopped, or even ended, while the box was open: its engine has
        // then given up waiting, and an engine of the same number in a later job must not take
        // this answer for its own.
        if (job_ != question.job || !running_) continue;
        yes = yes && !mffmpg::stopRequested();
        msg::sendByName(kEndpointName, question.replyTo, msg::names::OVERWRITE_FILE,
                        msg::Payload::make<int>(yes ? 1 : 0));
    }
    asking_ = false;
}

void JobRunner::addReportLine(const std::string& text) {
    // One line each: a file name may hold line breaks and other control characters.
    std::string line;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            line += char(c);
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += format("\\x%02X", c);
        }
    }
    report_.push_back(line);
    if (observer_) observer_->reportLine(line);
}

void JobRunner::countResult() {
    if (observer_) observer_->totalChanged(totalLabel(), converted_ + failed_, total_);
}

void JobRunner::setSlot(int index, std::string label, int percent) {
    slots_[index] = {std::move(label), percent};
    if (observer_) observer_->slotChanged(index, slots_[index].label, percent);
}

void JobRunner::endJob() {
    for (auto& worker : workers_) worker->join();
    workers_.clear();
    msg::setStatusText("Completed.");
    msg::endWaitByMessage();
    // Every engine of the job is gone. A flag left up would interrupt each later engine of the
    // process at once (file descriptions, the next list's reads), so it goes down, not up.
    mffmpg::setStopFlag(0);
    running_ = false;

    addReportLine("");
    addReportLine(format("Files Converted successful: %d/%d", converted_, total_));
    addReportLine(format("Files Not Converted: %d/%d", failed_, total_));
    addReportLine("");

    std::vector<std::string> folders;
    {
        std::lock_guard guard(queue_->lock);
        folders.swap(queue_->folders);
    }
    if (converted_ > 0 && opener_ && !opener_->nameOf().empty()) {
        bool common = !folders.empty();
        for (const std::string& f : folders) common = common && f == folders.front();
        opener_->post(common ? folders.front() : std::string(), msg::names::END_CONVERSION);
    }
    if (observer_) observer_->runningChanged(false);
}

}  // namespace exporter
