#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transcoder/LoudnessMeter.h"
#include "transcoder/StopFlag.h"

extern "C" {
struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
}

namespace mffmpg {

namespace detail {
class Engine;
}

// Tag texts of an output file. Empty texts and a track or year of 0 are left out.
struct OutputTags {
    std::string title;
    std::string author;
    std::string copyright;
    std::string comment;
    std::string album;
    std::string genre;
    int track = 0;
    int year = 0;
};

// The loudness of the audio an output was encoded from (SetLoudnessMeasurement).
struct MeasuredLoudness {
    std::unique_ptr<LoudnessMeter> meter;  // null when nothing was measured
    std::string failure;                   // why not, then
};

// One transcoding run: set options, open inputs, open outputs, Run() once, destroy.
// Options act on the files opened after them. Failures are recorded in GetErrorText().
class CMyFFMpeg {
public:
    CMyFFMpeg();
    virtual ~CMyFFMpeg();
    CMyFFMpeg(const CMyFFMpeg&) = delete;
    CMyFFMpeg& operator=(const CMyFFMpeg&) = delete;

    // ---- Hooks, in slot order -------------------------------------------------------------
    // Called once after the trailers with final = true; no visible effect here.
    virtual void Report(int outputFiles, int outputStreams, int streamCount, bool final);
    // Records the error text for a library error `code` on `fileName`.
    virtual void PrintError(const std::string& fileName, int code);
    // Builds the SDP text of rtp outputs; shows nothing.
    virtual void SdpHook(AVFormatContext** outputs, int count);
    // Called with each read packet's size; the base ignores it.
    virtual void ReportProgress(double bytes);
    // Opens a codec under the process-wide codec lock; the library's result.
    virtual int OpenCodec(AVCodecContext* context, const AVCodec* codec);
    // Closes (frees) a codec context under the process-wide codec lock.
    virtual int CloseCodec(AVCodecContext* context);
    // Whether an existing output may be overwritten; the base answers no.
    virtual bool AskOverwrite(const std::string& path);

    // ---- Options --------------------------------------------------------------------------
    // Codec threads per stream (>1 enables them); audio decoders always run on Run's thread.
    void SetThreadCount(int count);
    int SetAudioCodec(const std::string& name);     // encoder/forced decoder; "copy" copies audio
    int SetVideoCodec(const std::string& name);     // the same for video
    int SetSubtitleCodec(const std::string& name);  // the same for subtitles
    int SetOption(const std::string& name, const std::string& value);  // 0, or -1 when unknown
    void SetAudioQuality(float quality);          // fixed-quality audio (global quality = q × 118)
    void SetVideoQuality(float quality);          // fixed-quality video
    void SetAudioSampleRate(int rate);            // Hz of the next audio output streams
    void SetAudioChannels(int channels);          // channel count of the next audio output streams
    int SetFrameRate(const std::string& text);    // "25", "30000/1001", "ntsc"...; -1 bad
    int SetFrameSize(const std::string& text);    // "320x240" or "vga"...; -1 bad
    int SetPixelFormat(const std::string& name);  // output picture format; -1 unknown
    int SetAudioCodecTag(const std::string& text);  // number, or first four bytes
    int SetVideoCodecTag(const std::string& text);
    int SetTarget(const std::string& text);  // "vcd", "pal-dvd", "ntsc-svcd", "dv"...
    int SetFormat(const std::string& name);  // forces the next input/output container
    void SetAudioOnly(bool on);              // no video or subtitle output streams (audio exports)
    void SetAudioDisabled(bool on);          // the next input/output gets no audio
    void SetVideoDisabled(bool on);          // the next input/output gets no video
    void SetSubtitleDisabled(bool on);       // the next input/output gets no subtitles
    void SetAudioVolume(int volume);         // 256 = unchanged
    void SetAudioSyncMethod(int method);     // 0: no stretching
    void SetVideoSyncMethod(int method);     // 1: duplicate/drop to the frame rate
    void SetRecordingTime(std::int64_t microseconds);    // length limit of the outputs; 0 none
    void SetStartTime(std::int64_t microseconds);        // seek position in the next input
    void SetInputTimeOffset(std::int64_t microseconds);  // time offset of the next input
    void SetLimitFileSize(std::int64_t bytes);           // stop when output 0 exceeds it; 0 none
    void SetMaxFrames(int mediaType, int frames);        // per AVMediaType (video, audio, ...)
    void SetCrop(int top, int bottom, int left, int right);  // video pixels removed
    void SetPad(int top, int bottom, int left, int right);   // video border pixels added
    void SetPass(int pass);                                  // 1 or 2: two-pass video statistics
    void SetPassLogBase(const std::string& base);            // base name of the pass log files
    void SetShortest(bool on);                               // end when the first input ends
    void SetCopyTimestamps(bool on);                         // keep input timestamps untouched
    void SetVerbosity(int level);                            // messages are recorded when >= 0
    void SetNextOutputTags(const OutputTags& tags);          // copied into the next opened output
    // The cover embedded in the next audio outputs in place of their input's own picture (a
    // disc's cover); empty: the input's own. Left out when it is not a JPEG or PNG picture.
    void SetCoverPicture(std::vector<unsigned char> picture);
    // Meters the audio handed to the encoders of the next outputs, as the encoders get it.
    void SetLoudnessMeasurement(bool on);
    // Map output stream (the next one) to input file/stream, optionally timed against a sync
    // stream; -1 for the sync pair means the mapped stream itself.
    int AddStreamMap(int inputFile, int inputStream, int syncFile = -1, int syncStream = -1);
    // Copy an input file's tags into an output file at set-up.
    int AddMetadataMap(int outputFile, int inputFile);

    // ---- Files and run --------------------------------------------------------------------
    // Opens an input ("-" reads standard input; an exact ".cda" name reads a CD track).
    AVFormatContext* OpenInputFile(const std::string& path);
    // Creates the output file and its streams for the opened inputs, in the container that the
    // name `path` chooses, or `named` when given (for a path without one, an unnamed file's).
    AVFormatContext* OpenOutputFile(const std::string& path, const std::string& named = {});
    // Writes tags into the most recently opened output; false when there is none.
    bool SetOutputTags(const OutputTags& tags);
    // Converts; elapsed seconds, or -1 on a set-up failure or when stopped.
    double Run();

    // After Run(): the loudness of output `outputFile`'s first audio stream (once; then empty).
    MeasuredLoudness TakeLoudness(int outputFile = 0);

    // The latest recorded message (empty when none).
    const std::string& GetErrorText() const;
    // Records a message (replacing the previous one) when verbosity >= 0.
    void SetErrorText(const std::string& text);

protected:
    // The stop test of this engine (also the interrupt callback of its contexts).
    void SetStopCallback(std::function<bool()> callback);
    bool StopRequested() const;
    // The combined size in bytes of the opened inputs (0 when unknown).
    std::int64_t InputSizeTotal() const;

private:
    friend class detail::Engine;
    std::unique_ptr<detail::Engine> d_;
};

}  // namespace mffmpg
