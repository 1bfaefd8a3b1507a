#include "export/ExportWorker.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/MessageNames.h"
#include "export/FileNames.h"
#include "export/Priority.h"
#include "export/TemporaryOutput.h"
#include "media/DriveChangeFlags.h"
#include "media/TrackPath.h"
#include "transcoder/CMyFFMpegImpl.h"
#include "transcoder/StopFlag.h"
#include "transcoder/TagRewrite.h"

namespace exporter {
namespace fs = std::filesystem;

namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Linux's limit on one path component, in bytes.
constexpr std::size_t kMaxComponent = 255;

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Engine messages end in a line break, which the report adds itself; a few run over two
// lines, which the report joins.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Each component fits the file system's 255 bytes.
std::string component(const std::string& tag, const char* unknown) {
    return safeComponent(fitBytes(cleanFileName(tag.empty() ? unknown : tag), kMaxComponent));
}

}  // namespace

std::string albumFolder(const std::string& outputFolder, const JobItem& item) {
    return joinPath(joinPath(outputFolder, component(item.artist, "Unknown artist")),
                    component(item.album, "Unknown album"));
}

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

namespace {

// Whether an album folder of the job still waits for one of its items.
bool albumsOpen(const JobQueue& queue) {
    for (const auto& [folder, album] : queue.albums)
        if (album.pending > 0) return true;
    return false;
}

}  // namespace

void ExportWorker::run() {
    applyThreadPriority(setup_.priority);
    // Items left after a stop are dropped: nothing new starts once the flag is up.
    while (!mffmpg::stopRequested()) {
        std::optional<JobItem> item;
        std::optional<AlbumRetag> albumTags;
        {
            std::unique_lock guard(setup_.queue->lock);
            JobQueue& queue = *setup_.queue;
            // A worker without items stays while an album is open, to take its share of the
            // album's tags; the stop flag has no notification of its own, hence the timeout.
            while (queue.retags.empty() && queue.items.empty() && albumsOpen(queue) &&
                   !mffmpg::stopRequested())
                queue.changed.wait_for(guard, std::chrono::milliseconds(20));
            if (!queue.retags.empty()) {
                albumTags = std::move(queue.retags.front());
                queue.retags.pop_front();
            } else if (!queue.items.empty()) {
                item = std::move(queue.items.front());
                queue.items.pop_front();
            } else {
                break;
            }
        }
        if (albumTags && !mffmpg::stopRequested()) retag(*albumTags);
        if (item) convert(*item);
    }
    setup_.dialog->post("", msg::names::END_THREAD);
}

void ExportWorker::postError(const std::string& name, const std::string& text) {
    setup_.dialog->post("converting file '" + name + "':   " + text, msg::names::ERROR);
}

void ExportWorker::convert(const JobItem& item) {
    AlbumTurn turn;
    if (setup_.replayGain) turn.folder = albumFolder(setup_.outputFolder, item);
    convertFile(item, turn);
    if (setup_.replayGain) countDownAlbum(turn);
}

void ExportWorker::convertFile(const JobItem& item, AlbumTurn& turn) {
    const std::string name = displayName(item.track, item.title);
    setup_.dialog->post("File: " + name, msg::names::SET_FILE_PROGRESS,
                        msg::Payload::make<int>(setup_.number));

    mffmpg::CMyFFMpegImpl engine(setup_.number);
    engine.SetThreadCount(engineThreadCount(setup_.priority));
    engine.SetAudioOnly(true);
    const bool gain = setup_.replayGain && holdsGainTags(setup_.extension);
    engine.SetLoudnessMeasurement(gain);
    const bool inputOpened = engine.OpenInputFile(item.path) != nullptr;
    applyEngineOptions(engine, setup_.settings.engineOptions());
    // Without one, the input's own picture goes into the output.
    if (item.cover) engine.SetCoverPicture(*item.cover);
    // An unreadable input must not cost the user an existing output, nor leave empty folders:
    // nothing is asked, created or deleted.
    if (!inputOpened) return postError(name, withoutLineEnd(engine.GetErrorText()));

    std::string folder = joinPath(setup_.outputFolder, component(item.artist, "Unknown artist"));
    std::error_code ec;
    fs::create_directory(folder, ec);  // a failure shows when the output is created
    folder = joinPath(folder, component(item.album, "Unknown album"));
    fs::create_directory(folder, ec);
    bool sweep = false;
    {
        std::lock_guard guard(setup_.queue->lock);
        setup_.queue->folders.push_back(folder);
        sweep = setup_.queue->swept.insert(folder).second;
    }
    // What a killed writer left behind goes before this job writes beside it.
    if (sweep) removeStaleTemporaries(folder);
    const std::string& extension = setup_.extension;
    const std::size_t room =
        kMaxComponent > extension.size() ? kMaxComponent - extension.size() : 0;
    // Absolute, so that no colon in a folder's name reads as a protocol.
    const std::string output =
        fs::absolute(joinPath(folder, safeComponent(fitBytes(name, room)) + extension), ec)
            .string();

    // Writing into the input itself would destroy it while it is read.
    if (fs::equivalent(item.path, output, ec)) {
        return postError(name, "The output file is the input file itself");
    }
    bool replace = exists(output);
    if (replace && !engine.AskOverwrite(output)) return postError(name, "Not overwriting");

    // Written under a hidden name; the final name appears only when the file is whole.
    TemporaryOutput temporary;
    std::string reason;
    if (!temporary.create(fs::path(output).parent_path().string(), extension, reason)) {
        return postError(name, "Could not open '" + output + "': " + reason);
    }
    if (!engine.OpenOutputFile(temporary.path(), output)) {
        return postError(name, withoutLineEnd(engine.GetErrorText()));
    }

    mffmpg::OutputTags tags;
    tags.track = leadingNumber(item.track);
    tags.author = item.artist;
    tags.title = item.title;
    tags.album = item.album;
    tags.genre = item.genre;
    engine.SetOutputTags(tags);

    if (mffmpg::stopRequested()) return;
    auto discRemoved = [&] {
        if (!media::driveChangeFlags::get(item.path)) return false;
        postError(name, "CD '" + media::driveOfPath(item.path) + "' removed");
        return true;
    };
    if (discRemoved()) return;

    const double seconds = engine.Run();

    if (discRemoved()) return;
    if (mffmpg::stopRequested()) return postError(name, "Operation interrupted.");
    if (seconds == -1) return postError(name, withoutLineEnd(engine.GetErrorText()));

    TemporaryOutput tagged;
    std::string note;
    TemporaryOutput* finished = &temporary;
    if (gain) {
        if (TemporaryOutput* copy = tagGain(engine, temporary, tagged, output, name, turn, note))
            finished = copy;
    }

    int result = finished->commit(output, replace);
    // Another worker finished the same name first: that file is met as any existing one.
    if (result == EEXIST && !replace) {
        if (!engine.AskOverwrite(output)) return postError(name, "Not overwriting");
        result = finished->commit(output, true);
    }
    if (result != 0) {
        turn.file.reset();
        return postError(name, "Could not write '" + output + "': " + std::strerror(result));
    }
    setup_.dialog->post("Completed.", msg::names::SET_FILE_PROGRESS,
                        msg::Payload::make<int>(setup_.number));
    setup_.dialog->post(name, msg::names::FILE_COMPLETED,
                        msg::Payload::make<FileCompleted>(FileCompleted{seconds, note}));
}

TemporaryOutput* ExportWorker::tagGain(mffmpg::CMyFFMpeg& engine, TemporaryOutput& converted,
                                       TemporaryOutput& tagged, const std::string& output,
                                       const std::string& name, AlbumTurn& turn,
                                       std::string& note) {
    mffmpg::MeasuredLoudness measured = engine.TakeLoudness();
    const std::optional<double> loudness =
        measured.meter ? measured.meter->integratedLoudness() : std::nullopt;
    if (!loudness) {
        note = "no ReplayGain tags: " + (measured.meter ? "the audio is too short or too quiet to "
                                                          "measure"
                                                        : measured.failure);
        return nullptr;
    }
    AlbumFile file{output, name, std::move(measured.meter), {}, true};
    file.track = {*loudness, file.meter->samplePeak()};
    // The last file of its folder to finish knows the album now: every other one is in place.
    {
        std::lock_guard guard(setup_.queue->lock);
        AlbumFolder& folder = setup_.queue->albums[turn.folder];
        if (folder.pending == 1) {
            folder.pending = 0;
            turn.counted = true;
            turn.others = std::move(folder.files);
            folder.files.clear();
        }
    }
    if (turn.counted) {
        std::vector<const AlbumFile*> all{&file};
        for (const AlbumFile& other : turn.others) all.push_back(&other);
        turn.album = albumValues(all);
    }
    std::string error;
    const bool written =
        tagged.create(fs::path(output).parent_path().string(), setup_.extension, error) &&
        mffmpg::copyWithTags(converted.path(), tagged.path(),
                             gainTags(setup_.extension, file.track, turn.album), error, output);
    file.retag = written;
    turn.file = std::move(file);
    if (written) return &tagged;
    tagged.remove();
    note = "no ReplayGain tags: " + error;
    return nullptr;
}

void ExportWorker::countDownAlbum(AlbumTurn& turn) {
    JobQueue& queue = *setup_.queue;
    {
        std::lock_guard guard(queue.lock);
        std::vector<AlbumFile> files;
        std::optional<GainValues> album = turn.album;
        if (turn.counted) {
            files = std::move(turn.others);
        } else {
            AlbumFolder& folder = queue.albums[turn.folder];
            if (turn.file) {
                // A file written twice in one job is the later one only.
                std::erase_if(folder.files,
                              [&](const AlbumFile& f) { return f.path == turn.file->path; });
                folder.files.push_back(std::move(*turn.file));
            }
            if (--folder.pending > 0) return;
            files = std::move(folder.files);
            folder.files.clear();
            std::vector<const AlbumFile*> all;
            for (const AlbumFile& f : files) all.push_back(&f);
            album = albumValues(all);
        }
        // A stopped job leaves its albums without album tags; their tracks keep theirs.
        if (album && !mffmpg::stopRequested()) {
            for (const AlbumFile& f : files)
                if (f.retag) queue.retags.push_back({f.path, f.name, f.track, *album});
        }
    }
    queue.changed.notify_all();
}

// Copied whole beside itself and renamed over itself: never a half-tagged file.
void ExportWorker::retag(const AlbumRetag& file) {
    std::string error;
    TemporaryOutput copy;
    if (copy.create(fs::path(file.path).parent_path().string(), setup_.extension, error) &&
        mffmpg::copyWithTags(file.path, copy.path(),
                             gainTags(setup_.extension, file.track, file.album), error,
                             file.path)) {
        const int result = copy.commit(file.path, true);
        if (result == 0) return;
        error = std::strerror(result);
    }
    setup_.dialog->post("no ReplayGain album tags in '" + file.name + "': " + error,
                        msg::names::WARNING);
}

}  // namespace exporter
