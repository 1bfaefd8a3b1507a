#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Obj.h"
#include "core/Thread.h"
#include "export/CPageDialog.h"
#include "export/RowSource.h"

namespace mffmpg {
class CMyFFMpeg;
}

namespace exporter {

// What the workers of one job share, under its lock.
struct JobQueue {
    std::mutex lock;
    std::deque<JobItem> items;
    std::vector<std::string> folders;  // one per file started, duplicates kept
    int workerCounter = 0;             // workers started and not yet ended
};

// What one worker is given when it starts.
struct WorkerSetup {
    int number = 0;  // 0…3: its progress slot and its engine's instance number
    int priority = 3;
    std::string outputFolder;
    std::string extension;
    CPageDialog settings;        // its own copy of the format's record
    msg::Obj* dialog = nullptr;  // the runner's endpoint; outlives the worker
    std::shared_ptr<JobQueue> queue;
};

// One job worker: converts queued items one at a time, each with its own engine, and reports
// to the runner's endpoint with "SET_FILE_PROGRESS", "FILE_COMPLETED", "ERROR" and finally
// "END_THREAD".
class ExportWorker : public core::Thread {
public:
    explicit ExportWorker(WorkerSetup setup) : setup_(std::move(setup)) {}
    ~ExportWorker() override { join(); }

protected:
    void run() override;

private:
    void convert(const JobItem& item);
    void postError(const std::string& name, const std::string& text);

    WorkerSetup setup_;
};

// Applies the export options to an engine, in order.
void applyEngineOptions(mffmpg::CMyFFMpeg& engine, const std::vector<EngineOption>& options);

}  // namespace exporter
