#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/InputOpener.h"
#include "transcoder/CMyFFMpeg.h"
#include "transcoder/CoverArt.h"
#include "transcoder/LoudnessMeter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mffmpg::detail {

constexpr int kMaxFiles = 20;
constexpr int kMaxStreams = 20;
constexpr int kMaxMaps = 20;
constexpr float kNoAudioQuality = -99999.0f;

struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct StreamMap {
    int file, stream, syncFile, syncStream;
};
struct MetadataMap {
    int outputFile, inputFile;
};

// Everything callers set before opening files; see the option table of the engine.
struct Options {
    int audioSampleRate = 44100;
    int audioChannels = 1;
    float audioQuality = kNoAudioQuality;
    float videoQuality = 0;
    std::string audioCodecName, videoCodecName, subtitleCodecName;
    bool audioCopy = false, videoCopy = false, subtitleCopy = false;
    std::uint32_t audioCodecTag = 0, videoCodecTag = 0;
    AVRational frameRate{25, 1};
    int frameWidth = 0, frameHeight = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational aspectRatio{0, 1};
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
    int padColor[3] = {16, 128, 128};
    int threadCount = 1;
    int audioVolume = 256;
    int audioSyncMethod = 0;
    int videoSyncMethod = 1;
    double audioDriftThreshold = 0.1;
    double dtsDeltaThreshold = 10;
    double muxPreload = 0.5;
    double muxMaxDelay = 0.7;
    int maxFrames[AVMEDIA_TYPE_NB] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    std::int64_t recordingTime = 0, startTime = 0, inputTimeOffset = 0, limitFileSize = 0;
    int videoQDiff = 3;
    int intraDcPrecision = 8;
    int scalerFlags = SWS_BICUBIC;
    int loopOutput = -1;
    int topFieldFirst = -1;
    int verbosity = 0;
    int pass = 0;
    std::string passLogBase = "ffmpeg2pass";
    bool audioDisabled = false, videoDisabled = false, subtitleDisabled = false;
    bool audioOnly = false;
    bool measureLoudness = false;
    bool shortest = false, copyTimestamps = false, inputSync = false;
    std::vector<std::string> namedOptions;
    const AVInputFormat* forcedInput = nullptr;
    const AVOutputFormat* forcedOutput = nullptr;
    OutputTags nextTags;
    std::vector<std::uint8_t> coverPicture;
    std::vector<StreamMap> streamMaps;
    std::vector<MetadataMap> metadataMaps;
};

struct InputFile {
    media::OpenedInput input;
    AVFormatContext* ctx() const { return input.get(); }
    std::int64_t timeOffset = 0;  // microseconds added to every timestamp
    std::int64_t size = 0;
    bool endReached = false;
    int firstStream = 0;
    int streamCount = 0;
};

struct InputStream {
    int file = 0, index = 0;
    AVStream* st = nullptr;
    const AVCodec* decoder = nullptr;
    AVCodecContext* dec = nullptr;
    bool discarded = true;
    bool decodingNeeded = false;
    std::int64_t nextTime = AV_NOPTS_VALUE;  // microseconds
    std::int64_t currentTime = 0;
    bool starting = true;
    int threadCount = 1;
};

struct OutputStream {
    int file = 0, index = 0;
    AVStream* st = nullptr;
    int source = -1;
    int syncSource = -1;
    bool copy = false;
    bool encodingNeeded = false;
    const AVCodec* encoder = nullptr;
    AVCodecContext* enc = nullptr;
    bool encoderOpen = false;
    std::int64_t frameNumber = 0;
    std::int64_t syncCounter = 0;  // frames (video) or samples (audio) handed to the encoder
    bool syncStarted = false;
    double outputTime = 0;  // seconds written so far
    bool copyStarted = false;
    // audio
    std::unique_ptr<SwrContext, SwrFree> swr;
    AVChannelLayout swrInLayout{};
    int swrInRate = 0;
    int swrInFormat = -1;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo;
    FramePtr resampled;  // the resampling buffer, grown when a frame needs more
    int resampledCapacity = 0;
    FramePtr toEncode;  // the encoder's input frame, reused once the encoder let go of it
    int toEncodeCapacity = 0;
    bool measure = false;  // what the encoder gets goes through the meter too
    std::unique_ptr<LoudnessMeter> meter;
    std::string meterFailure;
    // video
    std::unique_ptr<SwsContext, SwsFree> sws;
    FramePtr scaled;
    bool pictureConversion = false;
    std::unique_ptr<std::FILE, FileClose> statsFile;
    std::string statsIn;  // pass 2 statistics, kept alive while the encoder is open
};

struct OutputFile {
    AVFormatContext* ctx = nullptr;
    int coverStream = -1;  // the attached picture's stream, written once after the header
    std::vector<std::uint8_t> cover;
    bool ioOpen = false;
    bool headerWritten = false;
    bool trailerWritten = false;
};

// The engine's state and work, behind CMyFFMpeg's public face.
class Engine {
public:
    explicit Engine(CMyFFMpeg& owner);
    ~Engine();

    CMyFFMpeg& owner;
    Options opt;
    std::string errorText;
    std::function<bool()> stopCallback;

    // Option contexts, one per media type in the library's order, then container and scaler.
    AVCodecContext* codecOptions[AVMEDIA_TYPE_NB] = {};
    AVFormatContext* formatOptions = nullptr;
    SwsContext* scalerOptions = nullptr;

    std::vector<std::unique_ptr<InputFile>> inputs;
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<InputStream> ist;
    std::vector<std::unique_ptr<OutputStream>> ost;  // created with the output files

    FramePtr decoded{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    PacketPtr encoded{av_packet_alloc()};
    bool finishing = false;  // trailers are being written: blocking writes may go on
    int writeError = 0;      // the first failed write of an output (AVERROR); ends the run
    std::string writeErrorText;

    // Formats `fmt` into the error text when verbosity >= 0.
    void record(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool stopped() const { return stopCallback && stopCallback(); }
    AVIOInterruptCB interruptCallback();

    // Options.cpp
    int setOption(const std::string& name, const std::string& value);
    int setTarget(const std::string& text);
    int setFormat(const std::string& name);
    void copyNamedOptions(void* dst, void* src, int flags);

    // InputOpen.cpp / OutputOpen.cpp
    AVFormatContext* openInputFile(const std::string& path);
    AVFormatContext* openOutputFile(const std::string& path, const std::string& named);
    bool setOutputTags(AVFormatContext* ctx, const OutputTags& tags);

    // CoverOutput.cpp
    // Embeds the known cover into an audio output in its format's own way.
    int addCover(OutputFile& out, const std::string& path);
    int writeCoverPictures();
    // Files whose cover is added once they are finished (ASF's WM/Picture).
    std::vector<std::pair<std::string, CoverArt>> finishedCovers;
    int addFinishedCovers();

    // Setup.cpp
    int setUp();

    // ProcessLoop.cpp
    double run();
    void transcodeLoop();
    void endOfStream();
    int processPacket(InputStream& s, AVPacket* pkt);
    int writePacket(OutputStream& o, AVPacket* pkt);
    void cleanUp();
    // Records the first write failure of an output; a failed write ends the run.
    void writeFailed(int code);

    // AudioPath.cpp
    int audioOutput(OutputStream& o, InputStream& s, AVFrame* frame);
    int audioFlush(OutputStream& o);

    // VideoPath.cpp
    int videoOutput(OutputStream& o, InputStream& s, AVFrame* frame, std::int64_t frameTime);
    int videoFlush(OutputStream& o);
    int subtitleOutput(OutputStream& o, InputStream& s, AVSubtitle& sub);

    std::vector<std::uint8_t> subtitleBuffer;

    // The measured audio of each output file, kept from its streams when they go.
    std::vector<MeasuredLoudness> loudness;
    void keepLoudness();

    // Encodes `frame` (null drains) and writes every packet that comes out.
    int encodeAndWrite(OutputStream& o, AVFrame* frame);
};

}  // namespace mffmpg::detail
