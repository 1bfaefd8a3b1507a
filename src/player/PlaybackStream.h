#pragma once

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/InputOpener.h"
#include "player/PacketQueue.h"
#include "player/Waveform.h"

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVStream;
struct SwrContext;
}

namespace player {

class PlaybackEngine;

// One opened file: its read thread, its packet queue, its audio device and decoder, and the
// sample ring of the waveform. Made and closed on the player thread; never reused.
class PlaybackStream {
public:
    PlaybackStream(PlaybackEngine& engine, std::uint32_t id, std::string fileName);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    // Starts the read thread; false when it cannot be started.
    bool start();
    // Aborts every loop of the stream and waits for the read thread, which releases the device,
    // the decoder and the input on its way out.
    void close();

    void togglePause() {
        paused_.store(!paused_.load());
        queue_.wake();  // a reader waiting for room takes it up now
    }
    // Records a seek target unless one is still pending.
    bool requestSeek(std::int64_t microseconds);

    std::uint32_t id() const { return id_; }
    const std::string& fileName() const { return fileName_; }
    bool paused() const { return paused_.load(); }
    bool aborted() const { return abort_.load(); }
    bool hasAudio() const { return audioOpen_.load(std::memory_order_acquire); }
    bool showsWaveform() const { return showWaveform_.load(); }
    // Input duration in microseconds, or INT64_MIN while unknown.
    std::int64_t duration() const { return duration_.load(); }
    // The master clock: the end of the last decoded block less what is still waiting to play.
    double clock() const;
    int channels() const { return channels_.load(); }

    // The waveform's trace start for a picture `width` columns wide; the last one while paused.
    int traceStart(int width);
    const SampleRing& ring() const { return ring_; }

    void setPictureSize(int w, int h) {
        pictureWidth_ = w;
        pictureHeight_ = h;
    }
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }

private:
    void readThread();
    bool readLoop(struct AVFormatContext* ic);
    bool openAudio(struct AVFormatContext* ic, int streamIndex);
    void closeAudio();
    void freeDecoder();  // codec open and close are serialised across the process
    static void SDLCALL audioCallback(void* self, Uint8* out, int len);
    void fillAudio(Uint8* out, int len);
    int decodeBlock();
    int convertFrame(const AVFrame* frame);
    int finishBlock(int bytes);
    // Waits up to `ms` milliseconds, or until close() asks the stream to end (ms < 0: no limit).
    void waitForAbort(int ms);
    void message(const std::string& text);

    PlaybackEngine& engine_;
    const std::uint32_t id_;
    const std::string fileName_;
    std::thread reader_;

    std::atomic<bool> abort_{false};
    std::mutex abortLock_;
    std::condition_variable abortSignal_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> seekRequest_{false};
    std::atomic<std::int64_t> seekPosition_{0};
    std::atomic<std::int64_t> duration_;

    media::OpenedInput input_;
    PacketQueue queue_;

    // The audio component; written by the read thread before the device starts.
    std::atomic<bool> audioOpen_{false};
    std::atomic<bool> showWaveform_{false};
    AVStream* audioStream_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    int hardwareBufferSize_ = 0;
    std::atomic<int> channels_{0};
    std::atomic<int> sampleRate_{0};
    double timeBase_ = 0;

    // Decoded 16-bit samples waiting to be played (audio thread; sizes read by the clock).
    static constexpr int kDecodeBufferBytes = 288000;
    std::unique_ptr<std::int16_t[]> decodeBuffer_;
    std::atomic<int> decodeSize_{0};
    std::atomic<int> decodeIndex_{0};
    std::atomic<double> audioClock_{0.0};
    bool decoderHasFrames_ = false;
    bool decoderDrained_ = false;
    bool resamplerFull_ = false;
    std::atomic<std::int64_t> callbackTime_{0};

    SampleRing ring_;
    int lastStart_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};

}  // namespace player
