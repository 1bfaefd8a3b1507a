#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Obj.h"
#include "core/Thread.h"
#include "export/CPageDialog.h"
#include "export/ReplayGain.h"
#include "export/RowSource.h"

namespace mffmpg {
class CMyFFMpeg;
}

namespace exporter {

class TemporaryOutput;

// A finished file of a finished album, to be given its album tags.
struct AlbumRetag {
    std::string path;  // the final output
    std::string name;  // the display name, for the report
    GainValues track;
    GainValues album;
};

// What the workers of one job share, under its lock.
struct JobQueue {
    std::mutex lock;
    std::deque<JobItem> items;
    std::vector<std::string> folders;  // one per file started, duplicates kept
    std::set<std::string> swept;       // folders cleared of stale temporaries
    int workerCounter = 0;             // workers started and not yet ended
    AlbumFolders albums;               // with ReplayGain: every item's album folder
    std::deque<AlbumRetag> retags;     // shared out, so that an album's end is not one worker's
    std::condition_variable changed;   // an album closed, or its retags were queued
};

// "FILE_COMPLETED"'s payload.
struct FileCompleted {
    double seconds = 0;
    std::string note;  // what the file lacks (its ReplayGain tags), for the report line
};

// What one worker is given when it starts.
struct WorkerSetup {
    int number = 0;  // 0…3: its progress slot and its engine's instance number
    int priority = 3;
    std::string outputFolder;
    std::string extension;
    CPageDialog settings;        // its own copy of the format's record
    bool replayGain = false;     // measure each output and write its ReplayGain tags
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
    // What became of one item, for its album folder.
    struct AlbumTurn {
        std::string folder;
        std::optional<AlbumFile> file;  // committed and measured
        bool counted = false;           // the item closed its folder when it was tagged
        std::vector<AlbumFile> others;  // then: the folder's other files
        std::optional<GainValues> album;
    };

    void convert(const JobItem& item);
    void convertFile(const JobItem& item, AlbumTurn& turn);
    // Measures the finished output and writes its gain tags into a copy; the copy to commit,
    // or null (with `note` set) when the file stays untagged.
    TemporaryOutput* tagGain(mffmpg::CMyFFMpeg& engine, TemporaryOutput& converted,
                             TemporaryOutput& tagged, const std::string& output,
                             const std::string& name, AlbumTurn& turn, std::string& note);
    // Counts the item off its album folder; the last one queues the folder's album tags.
    void countDownAlbum(AlbumTurn& turn);
    void retag(const AlbumRetag& file);
    void postError(const std::string& name, const std::string& text);

    WorkerSetup setup_;
};

// The folder of an item's output: output folder, artist, album (not created).
std::string albumFolder(const std::string& outputFolder, const JobItem& item);

// Applies the export options to an engine, in order.
void applyEngineOptions(mffmpg::CMyFFMpeg& engine, const std::vector<EngineOption>& options);

}  // namespace exporter
