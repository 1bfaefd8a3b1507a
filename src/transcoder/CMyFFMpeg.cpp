/*
 * Wraps detail::Engine behind CMyFFMpeg. The constructor creates the engine, and most setters only
 * store values in the engine's `opt`, which the opening functions and run() read later. The engine
 * also keeps per-media-type codec contexts, a format context and a scaler context that serve as
 * option holders; its destructor frees them after cleanUp. Errors are kept as one last message in
 * errorText, and a negative verbosity suppresses it. Codec opening and freeing take a shared lock.
 */
#include "transcoder/CMyFFMpeg.h"

#include <cstdarg>

#include "media/CodecLock.h"
#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace mffmpg {

namespace detail {

// One blank codec context per media type, tagged with its type. A failed allocation leaves that
// slot null.
Engine::Engine(CMyFFMpeg& o) : owner(o) {
    for (int type = 0; type < AVMEDIA_TYPE_NB; ++type) {
        codecOptions[type] = avcodec_alloc_context3(nullptr);
        if (codecOptions[type]) codecOptions[type]->codec_type = AVMediaType(type);
    }
    formatOptions = avformat_alloc_context();
    // The scaler holder gets fixed 16-pixel sizes and the scaler flags current when the engine is
    // built. A later change to opt.scalerFlags does not reach it.
    scalerOptions = sws_alloc_context();
    if (scalerOptions) {
        av_opt_set_int(scalerOptions, "srcw", 16, 0);
        av_opt_set_int(scalerOptions, "srch", 16, 0);
        av_opt_set_int(scalerOptions, "dstw", 16, 0);
        av_opt_set_int(scalerOptions, "dsth", 16, 0);
        av_opt_set_int(scalerOptions, "sws_flags", opt.scalerFlags, 0);
    }
}

// cleanUp runs first, while the option holders still exist.
Engine::~Engine() {
    cleanUp();
    for (auto*& c : codecOptions) avcodec_free_context(&c);
    avformat_free_context(formatOptions);
    sws_freeContext(scalerOptions);
}

// Formats into a 2048-byte buffer, so longer text is cut. It replaces errorText rather than
// appending, so only the latest message is kept.
void Engine::record(const char* fmt, ...) {
    if (opt.verbosity < 0) return;
    char text[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    errorText = text;
}

// The library calls this with `this` as its argument; a nonzero result aborts blocking I/O. While
// `finishing` is set, a stop request does not abort. The engine must outlive every context holding
// this callback.
AVIOInterruptCB Engine::interruptCallback() {
    return AVIOInterruptCB{[](void* self) -> int {
                               auto* e = static_cast<Engine*>(self);
                               return !e->finishing && e->stopped();
                           },
                           this};
}

}  // namespace detail

CMyFFMpeg::CMyFFMpeg() : d_(std::make_unique<detail::Engine>(*this)) {}
CMyFFMpeg::~CMyFFMpeg() = default;

void CMyFFMpeg::Report(int, int, int, bool) {}

// Maps each listed negative code to a fixed message, and any other code to the generic open error.
// The doubled percent signs put a literal "%d" in the text.
void CMyFFMpeg::PrintError(const std::string& fileName, int code) {
    const char* name = fileName.c_str();
    switch (code) {
        case AVERROR_INVALIDDATA:
        case -42:
            d_->record("%s: Unknown format\n", name);
            break;
        case -33:
            d_->record(
                "%s: Incorrect image filename syntax.\nUse '%%d' to specify the image number:\n"
                "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
                "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.\n",
                name);
            break;
        case -22:
            d_->record("%s: Error while parsing header\n", name);
            break;
        case -12:
            d_->record("%s: memory allocation error occured\n", name);
            break;
        case -5:
            d_->record(
                "%s: I/O error occured\nUsually that means that input file is truncated "
                "and/or corrupted.\n",
                name);
            break;
        case -2:
            d_->record("%s: no such file or directory\n", name);
            break;
        default:
            d_->record("%s: Error while opening file\n", name);
            break;
    }
}

void CMyFFMpeg::SdpHook(AVFormatContext** outputs, int count) {
    char sdp[2048];
    av_sdp_create(outputs, count, sdp, sizeof sdp);
}

void CMyFFMpeg::ReportProgress(double) {}

// Opening and freeing both take media::codecLock(), so these calls from different threads never
// overlap.
int CMyFFMpeg::OpenCodec(AVCodecContext* context, const AVCodec* codec) {
    std::lock_guard guard(media::codecLock());
    return avcodec_open2(context, codec, nullptr);
}

// Frees the context; the caller's pointer is left dangling. Always returns 0.
int CMyFFMpeg::CloseCodec(AVCodecContext* context) {
    std::lock_guard guard(media::codecLock());
    avcodec_free_context(&context);
    return 0;
}

bool CMyFFMpeg::AskOverwrite(const std::string&) {
    return false;
}

void CMyFFMpeg::SetThreadCount(int count) {
    d_->opt.threadCount = count;
}

// "copy" sets the copy flag and clears the name. Any other name is stored and leaves the flag as
// it was. Always returns 0.
static int setCodecName(const std::string& name, std::string& codecName, bool& copy) {
    if (name == "copy") {
        copy = true;
        codecName.clear();
    } else {
        codecName = name;
    }
    return 0;
}

int CMyFFMpeg::SetAudioCodec(const std::string& name) {
    return setCodecName(name, d_->opt.audioCodecName, d_->opt.audioCopy);
}
int CMyFFMpeg::SetVideoCodec(const std::string& name) {
    return setCodecName(name, d_->opt.videoCodecName, d_->opt.videoCopy);
}
int CMyFFMpeg::SetSubtitleCodec(const std::string& name) {
    return setCodecName(name, d_->opt.subtitleCodecName, d_->opt.subtitleCopy);
}
int CMyFFMpeg::SetOption(const std::string& name, const std::string& value) {
    return d_->setOption(name, value);
}
void CMyFFMpeg::SetAudioQuality(float quality) {
    d_->opt.audioQuality = quality;
}
void CMyFFMpeg::SetVideoQuality(float quality) {
    d_->opt.videoQuality = quality;
}
void CMyFFMpeg::SetAudioSampleRate(int rate) {
    d_->opt.audioSampleRate = rate;
}
void CMyFFMpeg::SetAudioChannels(int channels) {
    d_->opt.audioChannels = channels;
}
int CMyFFMpeg::SetTarget(const std::string& text) {
    return d_->setTarget(text);
}
int CMyFFMpeg::SetFormat(const std::string& name) {
    return d_->setFormat(name);
}
void CMyFFMpeg::SetAudioOnly(bool on) {
    d_->opt.audioOnly = on;
}
void CMyFFMpeg::SetAudioDisabled(bool on) {
    d_->opt.audioDisabled = on;
}
void CMyFFMpeg::SetVideoDisabled(bool on) {
    d_->opt.videoDisabled = on;
}
void CMyFFMpeg::SetSubtitleDisabled(bool on) {
    d_->opt.subtitleDisabled = on;
}
void CMyFFMpeg::SetAudioVolume(int volume) {
    d_->opt.audioVolume = volume;
}
void CMyFFMpeg::SetAudioSyncMethod(int method) {
    d_->opt.audioSyncMethod = method;
}
void CMyFFMpeg::SetVideoSyncMethod(int method) {
    d_->opt.videoSyncMethod = method;
}
void CMyFFMpeg::SetRecordingTime(std::int64_t us) {
    d_->opt.recordingTime = us;
}
void CMyFFMpeg::SetStartTime(std::int64_t us) {
    d_->opt.startTime = us;
}
void CMyFFMpeg::SetInputTimeOffset(std::int64_t us) {
    d_->opt.inputTimeOffset = us;
}
void CMyFFMpeg::SetLimitFileSize(std::int64_t bytes) {
    d_->opt.limitFileSize = bytes;
}
// An out-of-range media type is ignored.
void CMyFFMpeg::SetMaxFrames(int mediaType, int frames) {
    if (mediaType >= 0 && mediaType < AVMEDIA_TYPE_NB) d_->opt.maxFrames[mediaType] = frames;
}
void CMyFFMpeg::SetCrop(int top, int bottom, int left, int right) {
    auto& o = d_->opt;
    o.cropTop = top, o.cropBottom = bottom, o.cropLeft = left, o.cropRight = right;
}
void CMyFFMpeg::SetPad(int top, int bottom, int left, int right) {
    auto& o = d_->opt;
    o.padTop = top, o.padBottom = bottom, o.padLeft = left, o.padRight = right;
}
void CMyFFMpeg::SetPass(int pass) {
    d_->opt.pass = pass;
}
void CMyFFMpeg::SetPassLogBase(const std::string& base) {
    d_->opt.passLogBase = base;
}
void CMyFFMpeg::SetShortest(bool on) {
    d_->opt.shortest = on;
}
void CMyFFMpeg::SetCopyTimestamps(bool on) {
    d_->opt.copyTimestamps = on;
}
void CMyFFMpeg::SetVerbosity(int level) {
    d_->opt.verbosity = level;
}
void CMyFFMpeg::SetLoudnessMeasurement(bool on) {
    d_->opt.measureLoudness = on;
}

// Hands out each output's result once. Its slot then carries a null result with "already taken";
// an index out of range gives "nothing was measured".
MeasuredLoudness CMyFFMpeg::TakeLoudness(int outputFile) {
    auto& all = d_->loudness;
    if (outputFile < 0 || outputFile >= int(all.size())) return {nullptr, "nothing was measured"};
    MeasuredLoudness taken = std::move(all[std::size_t(outputFile)]);
    all[std::size_t(outputFile)] = {nullptr, "already taken"};
    return taken;
}

void CMyFFMpeg::SetNextOutputTags(const OutputTags& tags) {
    d_->opt.nextTags = tags;
}

void CMyFFMpeg::SetCoverPicture(std::vector<unsigned char> picture) {
    d_->opt.coverPicture = std::move(picture);
}

// Returns -1 once kMaxMaps maps exist. A negative sync file means the mapped stream syncs to
// itself.
int CMyFFMpeg::AddStreamMap(int inputFile, int inputStream, int syncFile, int syncStream) {
    auto& maps = d_->opt.streamMaps;
    if (int(maps.size()) >= detail::kMaxMaps) return -1;
    if (syncFile < 0) syncFile = inputFile, syncStream = inputStream;
    maps.push_back({inputFile, inputStream, syncFile, syncStream});
    return 0;
}

int CMyFFMpeg::AddMetadataMap(int outputFile, int inputFile) {
    auto& maps = d_->opt.metadataMaps;
    if (int(maps.size()) >= detail::kMaxMaps) return -1;
    maps.push_back({outputFile, inputFile});
    return 0;
}

AVFormatContext* CMyFFMpeg::OpenInputFile(const std::string& path) {
    return d_->openInputFile(path);
}
AVFormatContext* CMyFFMpeg::OpenOutputFile(const std::string& path, const std::string& named) {
    return d_->openOutputFile(path, named);
}
// Tags apply to the most recently opened output; false when no output is open.
bool CMyFFMpeg::SetOutputTags(const OutputTags& tags) {
    if (d_->outputs.empty()) return false;
    return d_->setOutputTags(d_->outputs.back()->ctx, tags);
}
double CMyFFMpeg::Run() {
    return d_->run();
}

const std::string& CMyFFMpeg::GetErrorText() const {
    return d_->errorText;
}
// Follows the same verbosity rule as record.
void CMyFFMpeg::SetErrorText(const std::string& text) {
    if (d_->opt.verbosity >= 0) d_->errorText = text;
}

void CMyFFMpeg::SetStopCallback(std::function<bool()> callback) {
    d_->stopCallback = std::move(callback);
}
bool CMyFFMpeg::StopRequested() const {
    return d_->stopped();
}

// Sums the recorded size of each opened input.
std::int64_t CMyFFMpeg::InputSizeTotal() const {
    std::int64_t total = 0;
    for (auto& in : d_->inputs) total += in->size;
    return total;
}

}  // namespace mffmpg
