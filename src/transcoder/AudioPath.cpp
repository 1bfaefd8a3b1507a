// The audio output step: volume, resampling to the encoder's layout, rate and sample format,
// audio sync, FIFO framing for frame-sized encoders, whole-buffer writes for PCM, flushing.
#include <algorithm>
#include <cmath>

#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace mffmpg::detail {

namespace {

template <class T, class Wide>
void scale(T* p, std::size_t n, int volume, Wide lo, Wide hi) {
    for (std::size_t i = 0; i < n; ++i) {
        Wide v = (Wide(p[i]) * volume + 128) >> 8;
        p[i] = T(std::clamp(v, lo, hi));
    }
}

template <class T>
void scaleFloat(T* p, std::size_t n, int volume) {
    const T factor = T(volume) / T(256);
    for (std::size_t i = 0; i < n; ++i) p[i] *= factor;
}

// The layout a frame really has; an unspecified order becomes the default for its count.
AVChannelLayout layoutOf(const AVFrame* frame) {
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &frame->ch_layout);
    return layout;
}

// Encoders that take any number of samples per frame get the whole buffer at once.
int encoderFrameSize(const OutputStream& o) {
    if (o.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) return 0;
    return o.enc->frame_size > 1 ? o.enc->frame_size : 0;
}

}  // namespace

void applyVolume(AVFrame* frame, int volume) {
    if (av_frame_make_writable(frame) < 0) return;
    const auto fmt = AVSampleFormat(frame->format);
    const int planes = av_sample_fmt_is_planar(fmt) ? frame->ch_layout.nb_channels : 1;
    const std::size_t n = std::size_t(frame->nb_samples) *
                          (av_sample_fmt_is_planar(fmt) ? 1 : frame->ch_layout.nb_channels);
    for (int p = 0; p < planes; ++p) {
        std::uint8_t* data = frame->extended_data[p];
        switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_S16:
                scale(reinterpret_cast<std::int16_t*>(data), n, volume, -32768, 32767);
                break;
            case AV_SAMPLE_FMT_S32:
                scale(reinterpret_cast<std::int32_t*>(data), n, volume, std::int64_t(INT32_MIN),
                      std::int64_t(INT32_MAX));
                break;
            case AV_SAMPLE_FMT_FLT:
                scaleFloat(reinterpret_cast<float*>(data), n, volume);
                break;
            case AV_SAMPLE_FMT_DBL:
                scaleFloat(reinterpret_cast<double*>(data), n, volume);
                break;
            case AV_SAMPLE_FMT_U8:
                for (std::size_t i = 0; i < n; ++i) {
                    int v = ((int(data[i]) - 128) * volume + 128) >> 8;
                    data[i] = std::uint8_t(std::clamp(v + 128, 0, 255));
                }
                break;
            default:
                break;
        }
    }
}

// A frame for `samples` samples to hand to the encoder: the previous one when the encoder
// has let go of it (small frames, such as Vorbis's 64 samples, come by the hundred thousand).
static AVFrame* encoderFrame(Engine& e, OutputStream& o, int samples) {
    AVFrame* frame = o.toEncode.get();
    if (frame && o.toEncodeCapacity >= samples) {
        frame->nb_samples = o.toEncodeCapacity;
        if (av_frame_make_writable(frame) >= 0) {
            frame->nb_samples = samples;
            return frame;
        }
    }
    o.toEncode.reset(av_frame_alloc());
    frame = o.toEncode.get();
    o.toEncodeCapacity = 0;
    if (frame) {
        frame->nb_samples = std::max(samples, o.enc->frame_size);
        frame->format = o.enc->sample_fmt;
        frame->sample_rate = o.enc->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &o.enc->ch_layout);
    }
    if (!frame || av_frame_get_buffer(frame, 0) < 0) {
        o.toEncode.reset();
        e.record("memory allocation error occured");
        return nullptr;
    }
    o.toEncodeCapacity = frame->nb_samples;
    frame->nb_samples = samples;
    return frame;
}

// Meters what the encoder gets; a meter that fails is dropped with its reason, the conversion
// goes on.
static void measure(OutputStream& o, const AVFrame& frame) {
    if (!o.meter) {
        if (!o.meterFailure.empty()) return;
        o.meter = LoudnessMeter::create(o.enc->ch_layout, o.enc->sample_rate);
        if (!o.meter) {
            o.meterFailure = "the loudness of " + std::to_string(o.enc->ch_layout.nb_channels) +
                             " channels at " + std::to_string(o.enc->sample_rate) +
                             " Hz cannot be measured";
            return;
        }
    }
    if (!o.meter->add(frame)) {
        o.meter.reset();
        o.meterFailure = "the loudness measurement failed";
    }
}

// Takes whole encoder frames out of the FIFO; at the end also the short rest.
static int drainFifo(Engine& e, OutputStream& o, bool final) {
    AVAudioFifo* fifo = o.fifo.get();
    const int frameSize = encoderFrameSize(o);
    while (true) {
        const int queued = av_audio_fifo_size(fifo);
        if (queued == 0 || (frameSize && queued < frameSize && !final)) return 0;
        const int n = frameSize ? std::min(frameSize, queued) : queued;
        AVFrame* frame = encoderFrame(e, o, n);
        if (!frame) return AVERROR(ENOMEM);
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), n);
        if (o.measure) measure(o, *frame);
        frame->pts = o.syncCounter;
        o.syncCounter += n;
        ++o.frameNumber;
        if (int ret = e.encodeAndWrite(o, frame); ret < 0) return ret;
    }
}

// Makes sure the resampling buffer holds `samples` per channel.
static int reserveResampled(Engine& e, OutputStream& o, int samples) {
    if (o.resampled && o.resampledCapacity >= samples) return 0;
    o.resampled.reset(av_frame_alloc());
    AVFrame* f = o.resampled.get();
    if (f) {
        f->nb_samples = std::max(samples, 65536);
        f->format = o.enc->sample_fmt;
        av_channel_layout_copy(&f->ch_layout, &o.enc->ch_layout);
    }
    if (!f || av_frame_get_buffer(f, 0) < 0) {
        o.resampled.reset();
        o.resampledCapacity = 0;
        e.record("memory allocation error occured");
        return AVERROR(ENOMEM);
    }
    o.resampledCapacity = f->nb_samples;
    return 0;
}

static int resampleIntoFifo(Engine& e, OutputStream& o, const AVFrame* in) {
    const int inSamples = in ? in->nb_samples : 0;
    const int room = swr_get_out_samples(o.swr.get(), inSamples);
    if (room <= 0) return 0;
    if (int ret = reserveResampled(e, o, room); ret < 0) return ret;
    const int n =
        swr_convert(o.swr.get(), o.resampled->extended_data, o.resampledCapacity,
                    in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr, inSamples);
    if (n < 0) return n;
    if (n > 0 && av_audio_fifo_write(o.fifo.get(),
                                     reinterpret_cast<void**>(o.resampled->extended_data), n) < n)
        return AVERROR(ENOMEM);
    return 0;
}

// Audio sync other than 0: keeps the output where the input's timestamps say it should be.
static int syncAudio(Engine& e, OutputStream& o, InputStream& s, int inSamples) {
    const int rate = o.enc->sample_rate;
    const double wanted = double(s.currentTime - e.opt.startTime) / AV_TIME_BASE * rate;
    const double have = double(o.syncCounter + av_audio_fifo_size(o.fifo.get()));
    const double delta = wanted - have;
    if (std::fabs(delta) > 50 &&
        (s.starting || std::fabs(delta) > e.opt.audioDriftThreshold * rate)) {
        if (delta < 0) return -int(std::min<double>(-delta, inSamples));  // samples to drop
        // Silence in front, at most 128 KiB of 16-bit samples in one step.
        const int maxSilence = 131072 / (2 * o.enc->ch_layout.nb_channels);
        const int silence = int(std::min<double>(delta, std::max(0, maxSilence - inSamples)));
        if (silence > 0 && reserveResampled(e, o, silence) == 0) {
            av_samples_set_silence(o.resampled->extended_data, 0, silence,
                                   o.enc->ch_layout.nb_channels, o.enc->sample_fmt);
            av_audio_fifo_write(o.fifo.get(), reinterpret_cast<void**>(o.resampled->extended_data),
                                silence);
        }
        s.starting = false;
    } else if (e.opt.audioSyncMethod > 1 && o.swr) {
        const int comp = std::clamp(int(delta), -e.opt.audioSyncMethod, e.opt.audioSyncMethod);
        swr_set_compensation(o.swr.get(), comp, rate);
        s.starting = false;
    } else {
        s.starting = false;
    }
    return 0;
}

int Engine::audioOutput(OutputStream& o, InputStream& s, AVFrame* in) {
    AVCodecContext* enc = o.enc;
    AVChannelLayout inLayout = layoutOf(in);
    const bool convert = in->format != enc->sample_fmt || in->sample_rate != enc->sample_rate ||
                         av_channel_layout_compare(&inLayout, &enc->ch_layout) != 0 ||
                         opt.audioSyncMethod > 1;
    if (convert && (!o.swr || o.swrInRate != in->sample_rate || o.swrInFormat != in->format ||
                    av_channel_layout_compare(&o.swrInLayout, &inLayout) != 0)) {
        // A change of input layout mid-stream: what the old resampler holds goes out first.
        if (o.swr) resampleIntoFifo(*this, o, nullptr);
        SwrContext* swr = nullptr;
        int ret =
            swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
        o.swr.reset(swr);
        if (ret < 0 || swr_init(swr) < 0) {
            o.swr.reset();
            record("Can not resample %d channels @ %d Hz to %d channels @ %d Hz\n",
                   inLayout.nb_channels, in->sample_rate, enc->ch_layout.nb_channels,
                   enc->sample_rate);
            av_channel_layout_uninit(&inLayout);
            return -1;
        }
        av_channel_layout_uninit(&o.swrInLayout);
        av_channel_layout_copy(&o.swrInLayout, &inLayout);
        o.swrInRate = in->sample_rate;
        o.swrInFormat = in->format;
    }
    av_channel_layout_uninit(&inLayout);
    if (!convert && o.swr) {
        // The input came back to the output's layout: what the resampler holds goes out first.
        if (int ret = resampleIntoFifo(*this, o, nullptr); ret < 0) return ret;
        o.swr.reset();
    }

    // Sync method 0 places the first samples by their time and then counts samples exactly.
    if (!o.syncStarted) {
        const std::int64_t first =
            std::llrint(double(s.currentTime - opt.startTime) / AV_TIME_BASE * enc->sample_rate);
        o.syncCounter = std::max<std::int64_t>(0, first);
        o.syncStarted = true;
    }
    int drop = 0;
    if (opt.audioSyncMethod != 0) {
        int r = syncAudio(*this, o, s, in->nb_samples);
        if (r < 0) drop = -r;
    }
    if (drop >= in->nb_samples) return 0;
    if (drop > 0) {
        // Dropping from the front: hand over only the rest of the frame.
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(in->format));
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(in->format));
        const int planes = planar ? in->ch_layout.nb_channels : 1;
        const int step = planar ? bytes : bytes * in->ch_layout.nb_channels;
        for (int p = 0; p < planes; ++p) in->extended_data[p] += std::size_t(drop) * step;
        in->nb_samples -= drop;
    }
    // An encoder that takes any number of samples (PCM) gets the decoded frame itself when
    // nothing waits before it: there is nothing to gather, so no copy into the FIFO and out.
    if (!o.swr && drop == 0 && !encoderFrameSize(o) && av_audio_fifo_size(o.fifo.get()) == 0 &&
        av_channel_layout_compare(&in->ch_layout, &enc->ch_layout) == 0) {
        if (o.measure) measure(o, *in);
        in->pts = o.syncCounter;
        o.syncCounter += in->nb_samples;
        ++o.frameNumber;
        return encodeAndWrite(o, in);
    }
    int ret;
    if (o.swr) {
        ret = resampleIntoFifo(*this, o, in);
    } else {
        ret = av_audio_fifo_write(o.fifo.get(), reinterpret_cast<void**>(in->extended_data),
                                  in->nb_samples) < in->nb_samples
                  ? AVERROR(ENOMEM)
                  : 0;
    }
    if (ret < 0) return ret;
    return drainFifo(*this, o, false);
}

int Engine::audioFlush(OutputStream& o) {
    if (o.swr) resampleIntoFifo(*this, o, nullptr);
    // The short last frame goes out too; the library pads it for encoders that need whole ones.
    int ret = drainFifo(*this, o, true);
    int flushed = encodeAndWrite(o, nullptr);
    return ret < 0 ? ret : flushed;
}

}  // namespace mffmpg::detail
