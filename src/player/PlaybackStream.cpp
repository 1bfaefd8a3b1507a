#include "player/PlaybackStream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/CodecLock.h"
#include "media/TrackPath.h"
#include "player/PlaybackEngine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

namespace player {
namespace {

constexpr int kQueueLimitBytes = 0x14000;
constexpr int kSilenceBytes = 1024;

std::string formatted(const char* format, const std::string& name) {
    int n = std::snprintf(nullptr, 0, format, name.c_str());
    std::vector<char> text(static_cast<std::size_t>(std::max(n, 0)) + 1);
    std::snprintf(text.data(), text.size(), format, name.c_str());
    return text.data();
}

// True when no demuxer recognises the content: "unknown format" rather than a broken header.
bool formatUnknown(const std::string& name) {
    AVIOContext* pb = nullptr;
    if (avio_open(&pb, name.c_str(), AVIO_FLAG_READ) < 0) return false;
    const AVInputFormat* format = nullptr;
    int result = av_probe_input_buffer2(pb, &format, name.c_str(), nullptr, 0, 0);
    avio_closep(&pb);
    return result < 0;
}

std::string openErrorText(int code, const std::string& name) {
    if (code == AVERROR_INVALIDDATA && !media::isCdaName(name) && formatUnknown(name))
        code = AVERROR(EILSEQ);
    switch (code) {
        case AVERROR(EILSEQ):
        case AVERROR_DEMUXER_NOT_FOUND:
            return formatted("%s: Unknown format\n", name);
        case AVERROR(EDOM):
            return formatted(
                "%s: Incorrect image filename syntax.\nUse '%%d' to specify the image "
                "number:\n  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n  for img001.jpg, "
                "img002.jpg, ..., use 'img%%03d.jpg'.\n",
                name);
        case AVERROR(EINVAL):
        case AVERROR_INVALIDDATA:
            return formatted("%s: Error while parsing header\n", name);
        case AVERROR(ENOMEM):
            return formatted("%s: memory allocation error occured\n", name);
        case AVERROR(EIO):
            return formatted(
                "%s: I/O error occured\nUsually that means that input file is truncated "
                "and/or corrupted.\n",
                name);
        case AVERROR(ENOENT):
            return formatted("%s: no such file or directory\n", name);
        default:
            return formatted("%s: Error while opening file\n", name);
    }
}

int interruptRequested(void* stream) {
    return static_cast<PlaybackStream*>(stream)->aborted() ? 1 : 0;
}

}  // namespace

PlaybackStream::PlaybackStream(PlaybackEngine& engine, std::uint32_t id, std::string fileName)
    : engine_(engine),
      id_(id),
      fileName_(std::move(fileName)),
      duration_(INT64_MIN),
      decodeBuffer_(new std::int16_t[kDecodeBufferBytes / 2]) {}

PlaybackStream::~PlaybackStream() {
    close();
}

bool PlaybackStream::start() {
    try {
        reader_ = engine_.startThread([this] { readThread(); });
    } catch (const std::system_error&) {
        abort_ = true;
        return false;
    }
    return true;
}

void PlaybackStream::close() {
    {
        std::lock_guard guard(abortLock_);
        abort_ = true;
    }
    abortSignal_.notify_all();
    queue_.wake();
    if (reader_.joinable()) reader_.join();
}

void PlaybackStream::waitForAbort(int ms) {
    std::unique_lock guard(abortLock_);
    if (ms < 0)
        abortSignal_.wait(guard, [this] { return abort_.load(); });
    else
        abortSignal_.wait_for(guard, std::chrono::milliseconds(ms),
                              [this] { return abort_.load(); });
}

bool PlaybackStream::requestSeek(std::int64_t microseconds) {
    if (seekRequest_.load(std::memory_order_acquire)) return false;
    seekPosition_.store(microseconds, std::memory_order_relaxed);
    seekRequest_.store(true, std::memory_order_release);
    queue_.wake();
    return true;
}

void PlaybackStream::message(const std::string& text) {
    engine_.setMessage(text);
}

double PlaybackStream::clock() const {
    const int rate = sampleRate_.load(), ch = channels_.load();
    double pending =
        decodeSize_.load(std::memory_order_relaxed) - decodeIndex_.load(std::memory_order_relaxed);
    double clock = audioClock_.load(std::memory_order_relaxed);
    if (rate > 0 && ch > 0) clock -= pending / (double(rate) * 2 * ch);
    return clock;
}

int PlaybackStream::traceStart(int width) {
    if (paused()) return lastStart_;
    const int ch = std::max(channels_.load(), 1);
    int delay = (decodeSize_.load(std::memory_order_relaxed) -
                 decodeIndex_.load(std::memory_order_relaxed)) /
                (2 * ch);
    const std::int64_t since = callbackTime_.load(std::memory_order_relaxed);
    if (since != 0) {
        // The elapsed time wraps as a 16-bit quantity, as the trace position always has.
        const auto elapsed = static_cast<std::int16_t>(av_gettime() - since);
        delay += static_cast<int>(std::int64_t(elapsed) * sampleRate_.load() / 1000000);
    }
    lastStart_ = waveformStart(ring_, delay, ch, width);
    return lastStart_;
}

void PlaybackStream::readThread() {
    AVFormatContext* ic = avformat_alloc_context();
    if (ic) {
        ic->interrupt_callback.callback = interruptRequested;
        ic->interrupt_callback.opaque = this;
    }
    bool failed = true;
    int code = ic ? input_.open(fileName_, ic) : AVERROR(ENOMEM);
    if (code < 0) {
        message(openErrorText(code, fileName_));
    } else {
        ic = input_.get();
        if (avformat_find_stream_info(ic, nullptr) < 0) {
            message(formatted("%s: could not find codec parameters\n", fileName_));
        } else {
            if (ic->pb) ic->pb->eof_reached = 0;
            duration_.store(ic->duration == AV_NOPTS_VALUE ? INT64_MIN : ic->duration);
            int audioIndex = -1;
            for (unsigned i = 0; i < ic->nb_streams; ++i) {
                if (audioIndex < 0 && ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    audioIndex = static_cast<int>(i);
                else
                    ic->streams[i]->discard = AVDISCARD_ALL;
            }
            if (audioIndex >= 0 && openAudio(ic, audioIndex)) {
                failed = false;
                readLoop(ic);
                waitForAbort(-1);
            } else {
                message(formatted("%s: could not open codecs\n", fileName_));
            }
        }
    }
    closeAudio();
    input_.close();
    if (failed) engine_.streamEnded(id_, CloseReason::Failed);
}

bool PlaybackStream::readLoop(AVFormatContext* ic) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    const int audioIndex = audioStream_->index;
    bool lastPaused = false;
    bool readEnded = false;
    // Network inputs of these kinds keep streaming unless nothing is read while paused.
    const char* protocol = ic->url ? avio_find_protocol_name(ic->url) : nullptr;
    const bool pausesByNotReading = std::strcmp(ic->iformat->name, "rtsp") == 0 ||
                                    (protocol && std::strcmp(protocol, "mmsh") == 0);

    while (!abort_.load()) {
        const bool paused = paused_.load();
        if (paused != lastPaused) {
            lastPaused = paused;
            if (paused)
                av_read_pause(ic);
            else
                av_read_play(ic);
        }
        if (paused && pausesByNotReading) {
            waitForAbort(10);
            continue;
        }
        if (seekRequest_.load(std::memory_order_acquire)) {
            const std::int64_t target = av_rescale_q(seekPosition_.load(std::memory_order_relaxed),
                                                     AV_TIME_BASE_Q, audioStream_->time_base);
            if (av_seek_frame(ic, audioIndex, target, 0) < 0) {
                message(formatted("%s: error while seeking\n", ic->url ? ic->url : fileName_));
            } else {
                // The input goes on after a seek, even one made after its end was reached.
                queue_.restart();
                queue_.putFlush();
                readEnded = false;
            }
            seekRequest_.store(false, std::memory_order_release);
        }
        if (readEnded || (ic->pb && (avio_feof(ic->pb) || ic->pb->eof_reached))) {
            if (queue_.drained()) {
                engine_.streamEnded(id_, CloseReason::EndOfFile);
                engine_.callEndHook();
                return true;
            }
            queue_.setEndOfInput();
            queue_.waitDrained(std::chrono::milliseconds(10));
            continue;
        }
        if (queue_.byteSize() > kQueueLimitBytes) {
            // Sleeps until the decoder has used a quarter of the queue (or a seek, a pause or
            // the close wakes it), instead of looking a hundred times a second.
            queue_.waitForRoom(kQueueLimitBytes * 3 / 4, std::chrono::milliseconds(500));
            continue;
        }
        const int result = av_read_frame(ic, packet.get());
        if (result < 0) {
            if (result == AVERROR_EOF) {
                readEnded = true;
            } else if (ic->pb && ic->pb->error) {
                ic->pb->eof_reached = 1;
                return false;  // stalled until the stream is closed
            } else {
                waitForAbort(100);
            }
            continue;
        }
        if (packet->stream_index == audioIndex) queue_.put(packet.get());
        av_packet_unref(packet.get());
    }
    return true;
}

bool PlaybackStream::openAudio(AVFormatContext* ic, int streamIndex) {
    AVStream* stream = ic->streams[streamIndex];
    const AVCodecParameters* par = stream->codecpar;
    const int decoderChannels = par->ch_layout.nb_channels;
    const int channels = decoderChannels == 1 ? 1 : 2;

    SDL_AudioSpec wanted{};
    wanted.freq = par->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = 1024;
    wanted.callback = &PlaybackStream::audioCallback;
    wanted.userdata = this;

    engine_.equalizer().configure(par->sample_rate, channels);

    SDL_AudioSpec granted{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
    if (device_ == 0) {
        message(formatted("SDL_OpenAudio: %s\n", SDL_GetError()));
        return false;
    }
    hardwareBufferSize_ = static_cast<int>(granted.size);

    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    frame_ = av_frame_alloc();
    bool opened = decoder_ && frame_ && avcodec_parameters_to_context(decoder_, par) >= 0;
    if (opened) {
        decoder_->workaround_bugs = FF_BUG_AUTODETECT;
        decoder_->err_recognition = AV_EF_CAREFUL;
        decoder_->error_concealment = 3;
        decoder_->thread_count = 1;
        decoder_->pkt_timebase = stream->time_base;
        std::lock_guard guard(media::codecLock());
        opened = avcodec_open2(decoder_, codec, nullptr) >= 0;
    }
    if (!opened) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        freeDecoder();
        av_frame_free(&frame_);
        return false;
    }

    audioStream_ = stream;
    timeBase_ = av_q2d(stream->time_base);
    channels_ = channels;
    sampleRate_ = par->sample_rate;
    decodeSize_ = 0;
    decodeIndex_ = 0;
    showWaveform_ = true;
    audioOpen_.store(true, std::memory_order_release);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void PlaybackStream::closeAudio() {
    queue_.abort();
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // returns once the callback has finished
        device_ = 0;
    }
    queue_.flush();
    freeDecoder();
    swr_free(&resampler_);
    av_frame_free(&frame_);
    audioOpen_.store(false, std::memory_order_release);
    audioStream_ = nullptr;
}

void PlaybackStream::freeDecoder() {
    if (!decoder_) return;
    std::lock_guard guard(media::codecLock());
    avcodec_free_context(&decoder_);
}

void SDLCALL PlaybackStream::audioCallback(void* self, Uint8* out, int len) {
    static_cast<PlaybackStream*>(self)->fillAudio(out, len);
}

void PlaybackStream::fillAudio(Uint8* out, int len) {
    callbackTime_.store(av_gettime(), std::memory_order_relaxed);
    auto* buffer = reinterpret_cast<Uint8*>(decodeBuffer_.get());
    Equalizer& equalizer = engine_.equalizer();
    int size = decodeSize_.load(std::memory_order_relaxed);
    int index = decodeIndex_.load(std::memory_order_relaxed);
    while (len > 0) {
        if (index >= size) {
            int bytes = decodeBlock();
            if (bytes < 0) {
                std::memset(buffer, 0, kSilenceBytes);
                bytes = kSilenceBytes;
            } else if (showWaveform_.load(std::memory_order_relaxed)) {
                ring_.write(decodeBuffer_.get(), bytes / 2);
            }
            size = bytes;
            index = 0;
            decodeSize_.store(size, std::memory_order_relaxed);
            decodeIndex_.store(0, std::memory_order_relaxed);
        }
        const int n = std::min(size - index, len);
        std::memset(out, 0, static_cast<std::size_t>(n));
        SDL_MixAudioFormat(out, buffer + index, AUDIO_S16SYS, static_cast<Uint32>(n),
                           engine_.volume());
        {
            std::lock_guard guard(equalizer.mutex());
            equalizer.run(reinterpret_cast<std::int16_t*>(out), n / 2 / equalizer.channels());
        }
        index += n;
        out += n;
        len -= n;
        decodeIndex_.store(index, std::memory_order_relaxed);
    }
}

int PlaybackStream::convertFrame(const AVFrame* frame) {
    const int channels = channels_.load();
    if (!resampler_) {
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, channels);
        AVChannelLayout inLayout;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        int result = swr_alloc_set_opts2(
            &resampler_, &outLayout, AV_SAMPLE_FMT_S16, sampleRate_.load(), &inLayout,
            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (result < 0 || swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            return -1;
        }
    }
    const int capacity = kDecodeBufferBytes / (2 * channels);
    auto* out = reinterpret_cast<uint8_t*>(decodeBuffer_.get());
    const int samples =
        swr_convert(resampler_, &out, capacity,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                    frame ? frame->nb_samples : 0);
    // A full buffer may have left samples inside the resampler for the next block.
    resamplerFull_ = samples == capacity;
    return samples < 0 ? -1 : samples * 2 * channels;
}

int PlaybackStream::finishBlock(int bytes) {
    const double seconds = double(bytes) / (2.0 * channels_.load() * sampleRate_.load());
    const double clock = audioClock_.load(std::memory_order_relaxed) + seconds;
    audioClock_.store(clock, std::memory_order_relaxed);
    if (engine_.decodeObserved()) engine_.reportDecode({false, clock, bytes, decodeBuffer_.get()});
    return bytes;
}

int PlaybackStream::decodeBlock() {
    for (;;) {
        // What the resampler still holds from a frame larger than the buffer comes first.
        if (resamplerFull_) {
            const int bytes = convertFrame(nullptr);
            if (bytes > 0) return finishBlock(bytes);
        }
        while (decoderHasFrames_) {
            const int result = avcodec_receive_frame(decoder_, frame_);
            if (result < 0) {
                // Out of frames, or a broken packet whose rest is dropped.
                decoderHasFrames_ = false;
                break;
            }
            const int bytes = convertFrame(frame_);
            av_frame_unref(frame_);
            if (bytes > 0) return finishBlock(bytes);
        }
        if (paused_.load() || abort_.load()) return -1;

        PacketPtr packet;
        switch (queue_.take(packet)) {
            case PacketQueue::Take::Aborted:
                return -1;
            case PacketQueue::Take::NoPacket:
                if (decoderDrained_) return -1;  // silence until the stream is closed
                // Let a decoder with delay give up its last frames.
                decoderDrained_ = true;
                decoderHasFrames_ = avcodec_send_packet(decoder_, nullptr) >= 0;
                continue;
            case PacketQueue::Take::Flush:
                avcodec_flush_buffers(decoder_);
                swr_free(&resampler_);
                resamplerFull_ = false;
                decoderHasFrames_ = false;
                decoderDrained_ = false;
                if (engine_.decodeObserved())
                    engine_.reportDecode({true, audioClock_.load(), 0, nullptr});
                continue;
            case PacketQueue::Take::Packet:
                if (packet->pts != AV_NOPTS_VALUE)
                    audioClock_.store(timeBase_ * double(packet->pts), std::memory_order_relaxed);
                decoderHasFrames_ = avcodec_send_packet(decoder_, packet.get()) >= 0;
                continue;
        }
    }
}

}  // namespace player
