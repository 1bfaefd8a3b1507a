// Run: set-up, the processing loop (input choice, limits, timestamp fixes), per-packet
// decoding and hand-over, stream copy, writing, end of stream and clean-up.
#include <cmath>
#include <cstdlib>

#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/time.h>
}

namespace mffmpg::detail {

void applyVolume(AVFrame* frame, int volume);

namespace {

// A timestamp of 90000 in 1/90000 units gives 1000000 µs.
std::int64_t toMicroseconds(std::int64_t ts, AVRational tb) {
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

// One frame's length of an input stream that is copied, not decoded.
std::int64_t copiedFrameDuration(const InputStream& s, const AVPacket* pkt) {
    // Audio with a fixed frame size uses it: 1152 samples at 44100 Hz give 26122 µs. Then the
    // packet's own duration, then one video frame at the stream rate (25/1 gives 40000 µs);
    // otherwise 0, and the time does not advance.
    const AVCodecParameters* par = s.st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0)
        return av_rescale(par->frame_size, AV_TIME_BASE, par->sample_rate);
    if (pkt && pkt->duration > 0) return toMicroseconds(pkt->duration, s.st->time_base);
    AVRational rate = s.st->avg_frame_rate.num > 0 ? s.st->avg_frame_rate : s.st->r_frame_rate;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0)
        return av_rescale(AV_TIME_BASE, rate.den, rate.num);
    return 0;
}

// Length of one decoded picture: the decoder's frame rate, else the stream's, else 25/s.
std::int64_t pictureDuration(const InputStream& s) {
    AVRational rate = s.dec->framerate;
    if (rate.num <= 0 || rate.den <= 0) rate = s.st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = s.st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    // 30000/1001 gives 1000000 × 1001 / 30000, rounded to 33367 µs.
    return av_rescale(AV_TIME_BASE, rate.den, rate.num);
}

}  // namespace

int Engine::writePacket(OutputStream& o, AVPacket* pkt) {
    pkt->stream_index = o.index;
    // outputTime keeps the furthest end time written, in seconds, which transcodeLoop compares
    // across streams to choose the next input.
    const std::int64_t end = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (end != AV_NOPTS_VALUE) {
        const double t = double(end + pkt->duration) * av_q2d(o.st->time_base);
        if (t > o.outputTime) o.outputTime = t;
    }
    int ret = av_interleaved_write_frame(outputs[o.file]->ctx, pkt);
    if (ret < 0) {
        writeFailed(ret);
        return ret;
    }
    return 0;
}

void Engine::writeFailed(int code) {
    // A stop interrupts writes on purpose; that is not the disk's fault.
    if (writeError || (stopped() && !finishing)) return;
    writeError = code;
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    record("Error while writing the output file: %s\n", reason);
    // Kept apart because later messages may overwrite errorText; run puts this text back when a
    // write failed.
    writeErrorText = errorText;
}

int Engine::encodeAndWrite(OutputStream& o, AVFrame* frame) {
    // A null frame flushes the encoder; EOF from a repeated flush is not an error.
    int ret = avcodec_send_frame(o.enc, frame);
    if (ret < 0 && ret != AVERROR_EOF) return ret;
    // Drains every packet the encoder has ready; EAGAIN or EOF ends the loop with success.
    while (true) {
        ret = avcodec_receive_packet(o.enc, encoded.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
        if (ret < 0) return ret;
        // Pass statistics are appended after each packet when a stats file is open.
        if (o.statsFile && o.enc->stats_out) std::fputs(o.enc->stats_out, o.statsFile.get());
        // Timestamps go from the encoder's time base to the stream's before writing.
        av_packet_rescale_ts(encoded.get(), o.enc->time_base, o.st->time_base);
        if (o.enc->codec_type == AVMEDIA_TYPE_AUDIO) encoded->flags |= AV_PKT_FLAG_KEY;
        ret = writePacket(o, encoded.get());
        av_packet_unref(encoded.get());
        if (ret < 0) return ret;
    }
}

static int copyPacket(Engine& e, OutputStream& o, InputStream& s, const AVPacket* pkt) {
    // A copied stream starts at its first key frame.
    if (!o.copyStarted && !(pkt->flags & AV_PKT_FLAG_KEY)) return 0;
    o.copyStarted = true;
    AVPacket* out = e.encoded.get();
    if (int ret = av_packet_ref(out, pkt); ret < 0) return ret;
    // A missing dts is taken from the input stream's current time.
    if (out->dts == AV_NOPTS_VALUE)
        out->dts = av_rescale_q(s.currentTime, AV_TIME_BASE_Q, s.st->time_base);
    av_packet_rescale_ts(out, s.st->time_base, o.st->time_base);
    int ret = e.writePacket(o, out);
    av_packet_unref(out);
    ++o.frameNumber;
    // syncCounter counts samples for audio with a fixed frame size and packets otherwise;
    // frameNumber counts packets for the frame limits.
    if (o.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && o.st->codecpar->frame_size > 0)
        o.syncCounter += o.st->codecpar->frame_size;
    else
        ++o.syncCounter;
    return ret;
}

int Engine::processPacket(InputStream& s, AVPacket* pkt) {
    // A packet's dts resets both clocks; a null packet (flush) moves the current time to the
    // expected next one.
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        s.nextTime = s.currentTime = toMicroseconds(pkt->dts, s.st->time_base);
    } else if (!pkt && s.nextTime != AV_NOPTS_VALUE) {
        s.currentTime = s.nextTime;
    }
    if (s.nextTime == AV_NOPTS_VALUE) s.nextTime = s.currentTime;

    int result = 0;
    const AVMediaType type = s.st->codecpar->codec_type;
    if (s.decodingNeeded && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)) {
        int ret = avcodec_send_packet(s.dec, pkt);
        // Send errors other than EOF are kept in result and stop the receive loop; EOF arises when
        // flushing twice.
        if (ret < 0 && ret != AVERROR_EOF) result = ret;
        AVFrame* frame = decoded.get();
        while (result >= 0) {
            ret = avcodec_receive_frame(s.dec, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
            if (ret < 0) {
                result = ret;
                break;
            }
            // Each frame starts at the time the previous one ended; for audio the frame's own
            // timestamp may override it.
            s.currentTime = s.nextTime;
            std::int64_t frameTime = s.currentTime;
            if (type == AVMEDIA_TYPE_AUDIO) {
                // A decoder that works ahead (threads) hands out older frames than the packet
                // just sent: the frame's own time places its samples.
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    s.currentTime = toMicroseconds(frame->best_effort_timestamp, s.st->time_base);
                if (frame->sample_rate > 0)
                    s.nextTime += av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
                if (opt.audioVolume != 256) applyVolume(frame, opt.audioVolume);
            } else {
                s.nextTime += pictureDuration(s);
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    frameTime = toMicroseconds(frame->best_effort_timestamp, s.st->time_base);
            }
            // Frames before the start time are still decoded, keeping the decoder in step, but
            // reach no output.
            if (s.currentTime >= opt.startTime) {
                for (auto& o : ost) {
                    // Every encoding output fed by this input stream gets the frame; an error
                    // there is kept in result but the other outputs still run.
                    if (&ist[o->source] != &s || !o->encodingNeeded) continue;
                    int r = type == AVMEDIA_TYPE_AUDIO ? audioOutput(*o, s, frame)
                                                       : videoOutput(*o, s, frame, frameTime);
                    if (r < 0) result = r;
                }
            }
            av_frame_unref(frame);
        }
    } else if (s.decodingNeeded && type == AVMEDIA_TYPE_SUBTITLE && pkt) {
        AVSubtitle sub{};
        int got = 0;
        int ret = avcodec_decode_subtitle2(s.dec, &sub, &got, pkt);
        if (ret < 0) result = ret;
        if (got) {
            for (auto& o : ost) {
                if (&ist[o->source] != &s || !o->encodingNeeded) continue;
                if (int r = subtitleOutput(*o, s, sub); r < 0) result = r;
            }
            avsubtitle_free(&sub);
        }
    }
    // Streams that are not decoded advance their clock by one copied frame per packet.
    if (pkt && !s.decodingNeeded) {
        s.currentTime = s.nextTime;
        s.nextTime += copiedFrameDuration(s, pkt);
    }
    // Copy outputs get every packet of their input even when the same stream is also decoded for
    // other outputs.
    if (pkt) {
        for (auto& o : ost) {
            if (&ist[o->source] != &s || !o->copy) continue;
            if (int r = copyPacket(*this, *o, s, pkt); r < 0) result = r;
        }
    }
    return result;
}

double Engine::run() {
    // Both an output and an input must exist before set-up starts.
    if (outputs.empty()) {
        record("Must supply at least one output file\n");
        return -1;
    }
    if (inputs.empty()) {
        record("Must supply at least one input file\n");
        return -1;
    }
    const std::int64_t started = av_gettime_relative();
    const int setUpResult = setUp();
    if (setUpResult < 0) {
        // A generic message is recorded only if set-up recorded nothing itself.
        if (errorText.empty())
            record(setUpResult == AVERROR(ENOMEM) ? "memory allocation error occured"
                                                  : "Invalid file");
    } else {
        transcodeLoop();
        endOfStream();
    }
    const std::int64_t ended = av_gettime_relative();
    // finishedCovers is held in a local across cleanUp and restored only on success, so on every
    // failure path it ends empty.
    auto covers = std::move(finishedCovers);
    finishedCovers.clear();
    cleanUp();
    // A write error wins over every other outcome, with the message saved when it happened.
    if (writeError) {
        errorText = writeErrorText;
        return -1;
    }
    if (setUpResult < 0 || stopped()) return -1;
    finishedCovers = std::move(covers);
    if (addFinishedCovers() < 0) return -1;
    // Elapsed wall-clock seconds: 2500000 µs gives 2.5.
    return double(ended - started) / 1000000.0;
}

void Engine::transcodeLoop() {
    AVPacket* pkt = packet.get();
    while (!stopped()) {
        // The input whose outputs lag most is read next, which keeps the outputs interleaved.
        double smallest = 1e100;
        int chosen = -1;
        bool frameLimit = false;
        for (auto& o : ost) {
            const AVMediaType type = o->st->codecpar->codec_type;
            // Any output at its frame limit ends the whole loop.
            if (o->frameNumber >= opt.maxFrames[type]) frameLimit = true;
            const InputStream& s = ist[o->source];
            if (inputs[s.file]->endReached) continue;
            // Encoded video is timed by frames × encoder time base (50 frames at 1/25 gives 2.0
            // s); everything else by the end time written. Input sync uses the input's clock
            // instead.
            double t = type == AVMEDIA_TYPE_VIDEO && o->enc
                           ? double(o->syncCounter) * av_q2d(o->enc->time_base)
                           : o->outputTime;
            if (opt.inputSync) t = double(s.currentTime) / AV_TIME_BASE;
            if (t < smallest) {
                smallest = t;
                chosen = s.file;
            }
        }
        // chosen stays -1 once every input that feeds an output has ended.
        if (frameLimit || chosen < 0) break;
        if (opt.recordingTime > 0 && smallest >= double(opt.recordingTime) / AV_TIME_BASE) break;
        // Only the first output file's size is checked.
        if (opt.limitFileSize > 0 && outputs[0]->ctx->pb &&
            avio_tell(outputs[0]->ctx->pb) > opt.limitFileSize)
            break;

        InputFile& f = *inputs[chosen];
        int ret = av_read_frame(f.ctx(), pkt);
        // EAGAIN retries; any other failure or end of file marks that input ended, and with
        // shortest set the whole run stops there.
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret < 0) {
            f.endReached = true;
            if (opt.shortest) break;
            continue;
        }
        // Packets of streams beyond those known when the file was opened are dropped.
        if (pkt->stream_index >= f.streamCount) {
            av_packet_unref(pkt);
            continue;
        }
        // Progress counts every packet read, including those of discarded streams.
        owner.ReportProgress(double(pkt->size));
        InputStream& s = ist[f.firstStream + pkt->stream_index];
        if (s.discarded) {
            av_packet_unref(pkt);
            continue;
        }
        const AVRational tb = s.st->time_base;
        if (f.timeOffset) {
            // The file's offset is kept in microseconds and rescaled to each stream's time base.
            const std::int64_t offset = av_rescale_q(f.timeOffset, AV_TIME_BASE_Q, tb);
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
        }
        // A jump in the timestamps is absorbed into the file's offset instead of a gap.
        if (pkt->dts != AV_NOPTS_VALUE && s.nextTime != AV_NOPTS_VALUE && !opt.copyTimestamps) {
            const std::int64_t dts = toMicroseconds(pkt->dts, tb);
            const std::int64_t delta = dts - s.nextTime;
            // A jump is a distance from the expected time beyond the threshold, or a step back
            // more than 1 µs before the current time. With a 10 s threshold, expected 5 s and dts
            // 100 s, delta is 95 s: the offset drops by 95 s and this and later packets land at 5
            // s.
            if (std::llabs(delta) > std::int64_t(opt.dtsDeltaThreshold * AV_TIME_BASE) ||
                dts + 1 < s.currentTime) {
                f.timeOffset -= delta;
                const std::int64_t shift = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
                pkt->dts -= shift;
                if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
            }
        }
        // A decode error is logged and the loop goes on; write errors are already recorded by
        // writeFailed.
        if (processPacket(s, pkt) < 0 && !writeError)
            record("Error while decoding stream #%d.%d\n", s.file, s.index);
        av_packet_unref(pkt);
        // The rest would go nowhere: a file that cannot be written fails as a whole.
        if (writeError) break;
    }
}

void Engine::endOfStream() {
    // From here on blocking writes must finish, stop flag or not, so the files stay whole.
    finishing = true;
    // Each decoder is drained with a null packet, then the opened encoders it feeds are flushed;
    // all of this stops once a write has failed.
    for (InputStream& s : ist) {
        if (!s.decodingNeeded || writeError) continue;
        processPacket(s, nullptr);
        for (auto& o : ost) {
            if (&ist[o->source] != &s || !o->encodingNeeded || !o->encoderOpen) continue;
            const AVMediaType type = o->enc->codec_type;
            if (type == AVMEDIA_TYPE_AUDIO) audioFlush(*o);
            if (type == AVMEDIA_TYPE_VIDEO) videoFlush(*o);
        }
    }
    for (auto& out : outputs) {
        if (out->headerWritten && !out->trailerWritten) {
            // trailerWritten is set even on failure, so cleanUp does not try a second trailer.
            if (int ret = av_write_trailer(out->ctx); ret < 0) writeFailed(ret);
            out->trailerWritten = true;
        }
    }
    owner.Report(int(outputs.size()), int(ost.size()), int(ist.size()), true);
}

void Engine::keepLoudness() {
    // With no output streams the previous measurements stay untouched.
    if (ost.empty()) return;
    loudness.clear();
    loudness.resize(outputs.size());
    for (MeasuredLoudness& m : loudness) m.failure = "the audio was not encoded";
    std::vector<bool> taken(outputs.size(), false);
    // Only the first measuring stream of each file is kept. Its meter is moved out so it outlives
    // ost.clear in cleanUp, and the failure text is empty when a meter exists.
    for (auto& o : ost) {
        if (!o->measure || o->file >= int(loudness.size()) || taken[std::size_t(o->file)]) continue;
        taken[std::size_t(o->file)] = true;
        MeasuredLoudness& m = loudness[std::size_t(o->file)];
        m.meter = std::move(o->meter);
        m.failure = m.meter                   ? std::string()
                    : o->meterFailure.empty() ? std::string("no audio reached the encoder")
                                              : o->meterFailure;
    }
}

void Engine::cleanUp() {
    // Set first so write failures during clean-up are recorded even after a stop.
    finishing = true;
    // Must run before ost is cleared, since it takes the meters out of the streams.
    keepLoudness();
    for (auto& o : ost) {
        if (o->enc) {
            o->enc->stats_in = nullptr;
            owner.CloseCodec(o->enc);
            o->enc = nullptr;
        }
    }
    for (InputStream& s : ist) {
        if (s.dec) owner.CloseCodec(s.dec);
        s.dec = nullptr;
    }
    for (auto& out : outputs) {
        // A file whose header went out gets its trailer even after a failure.
        if (out->headerWritten && !out->trailerWritten) {
            if (int ret = av_write_trailer(out->ctx); ret < 0) writeFailed(ret);
        }
        if (out->ioOpen) {
            // What is still buffered goes out now; closing would drop its error.
            AVIOContext* pb = out->ctx->pb;
            avio_flush(pb);
            if (pb->error < 0) writeFailed(pb->error);
            avio_closep(&out->ctx->pb);
        }
        avformat_free_context(out->ctx);
    }
    outputs.clear();
    ost.clear();
    ist.clear();
    inputs.clear();
    // Reset so a later run treats a stop as a stop again.
    finishing = false;
}

}  // namespace mffmpg::detail
