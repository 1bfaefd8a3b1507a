#include "export/ExportWorker.h"

#include <filesystem>
#include <optional>

#include "export/FileNames.h"
#include "export/Priority.h"
#include "media/DriveChangeFlags.h"
#include "media/TrackPath.h"
#include "transcoder/CMyFFMpegImpl.h"
#include "transcoder/StopFlag.h"

namespace exporter {
namespace fs = std::filesystem;

namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Deletes a (partial) output; never a folder that happens to carry the name.
void removeOutput(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Engine messages end in a line break; the report adds its own.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

void applyEngineOptions(mffmpg::CMyFFMpeg& engine, const std::vector<EngineOption>& options) {
    using K = EngineOption::Kind;
    for (const EngineOption& o : options) {
        switch (o.kind) {
            case K::Target:
                engine.SetTarget(o.text);
                break;
            case K::VideoCodec:
                engine.SetVideoCodec(o.text);
                break;
            case K::VideoBitRate:
                engine.SetOption("vb", o.text);
                break;
            case K::VideoQuality:
                engine.SetVideoQuality(static_cast<float>(o.number));
                break;
            case K::Named:
                engine.SetOption(o.name, o.text);
                break;
            case K::VideoCodecTag:
                engine.SetVideoCodecTag(o.text);
                break;
            case K::AudioCodecTag:
                engine.SetAudioCodecTag(o.text);
                break;
            case K::AudioCodec:
                engine.SetAudioCodec(o.text);
                break;
            case K::AudioBitRate:
                engine.SetOption("ab", o.text);
                break;
            case K::AudioQuality:
                engine.SetAudioQuality(static_cast<float>(o.number));
                break;
            case K::SampleRate:
                engine.SetAudioSampleRate(o.number);
                break;
            case K::Channels:
                engine.SetAudioChannels(o.number);
                break;
        }
    }
}

void ExportWorker::run() {
    applyThreadPriority(setup_.priority);
    // Items left after a stop are dropped: nothing new starts once the flag is up.
    while (!mffmpg::stopRequested()) {
        std::optional<JobItem> item;
        {
            std::lock_guard guard(setup_.queue->lock);
            if (setup_.queue->items.empty()) break;
            item = std::move(setup_.queue->items.front());
            setup_.queue->items.pop_front();
        }
        convert(*item);
    }
    setup_.dialog->post("", "END_THREAD");
}

void ExportWorker::postError(const std::string& name, const std::string& text) {
    setup_.dialog->post("converting file '" + name + "':   " + text, "ERROR");
}

void ExportWorker::convert(const JobItem& item) {
    const std::string name = displayName(item.track, item.title);
    setup_.dialog->post("File: " + name, "SET_FILE_PROGRESS",
                        msg::Payload::make<int>(setup_.number));

    mffmpg::CMyFFMpegImpl engine(setup_.number);
    engine.SetThreadCount(engineThreadCount(setup_.priority));
    engine.SetAudioOnly(true);
    const bool inputOpened = engine.OpenInputFile(item.path) != nullptr;
    applyEngineOptions(engine, setup_.settings.engineOptions());

    auto component = [](const std::string& tag, const char* unknown) {
        return safeComponent(cleanFileName(tag.empty() ? unknown : tag));
    };
    std::string folder = joinPath(setup_.outputFolder, component(item.artist, "Unknown artist"));
    std::error_code ec;
    fs::create_directory(folder, ec);  // a failure shows when the output is opened
    folder = joinPath(folder, component(item.album, "Unknown album"));
    fs::create_directory(folder, ec);
    {
        std::lock_guard guard(setup_.queue->lock);
        setup_.queue->folders.push_back(folder);
    }
    const std::string output = joinPath(folder, name + setup_.extension);

    // An unreadable input must not cost the user an existing output: nothing is asked,
    // opened or deleted.
    if (!inputOpened) return postError(name, withoutLineEnd(engine.GetErrorText()));
    const bool existed = exists(output);
    if (existed && !engine.AskOverwrite(output)) return postError(name, "Not overwriting");
    if (!engine.OpenOutputFile(output)) {
        // A file that was there before and could not be opened is left as it was.
        if (!existed) removeOutput(output);
        return postError(name, withoutLineEnd(engine.GetErrorText()));
    }

    mffmpg::OutputTags tags;
    tags.track = leadingNumber(item.track);
    tags.author = item.artist;
    tags.title = item.title;
    tags.album = item.album;
    tags.genre = item.genre;
    engine.SetOutputTags(tags);

    if (mffmpg::stopRequested()) return removeOutput(output);
    auto discRemoved = [&] {
        if (!media::driveChangeFlags::get(item.path)) return false;
        removeOutput(output);
        postError(name, "CD '" + media::driveOfPath(item.path) + "' removed");
        return true;
    };
    if (discRemoved()) return;

    const double seconds = engine.Run();

    if (discRemoved()) return;
    if (mffmpg::stopRequested()) {
        postError(name, "Operation interrupted.");
        return removeOutput(output);
    }
    if (seconds != -1) {
        setup_.dialog->post("Completed.", "SET_FILE_PROGRESS",
                            msg::Payload::make<int>(setup_.number));
        setup_.dialog->post(name, "FILE_COMPLETED", msg::Payload::make<double>(seconds));
    } else {
        removeOutput(output);
        postError(name, withoutLineEnd(engine.GetErrorText()));
    }
}

}  // namespace exporter
