// The video output step (frame duplication and dropping, crop, pad and scale, encoding with
// two-pass statistics) and the subtitle output step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace mffmpg::detail {
namespace {

// Fills an 8-bit planar YUV picture with the pad colour; other formats are left black.
void fillPadColour(AVFrame* pic, const int colour[3]) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(pic->format));
    if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || desc->comp[0].depth != 8 ||
        (desc->flags & AV_PIX_FMT_FLAG_RGB) || desc->nb_components < 3)
        return;
    for (int p = 0; p < 3; ++p) {
        const int h = p ? AV_CEIL_RSHIFT(pic->height, desc->log2_chroma_h) : pic->height;
        const int w = p ? AV_CEIL_RSHIFT(pic->width, desc->log2_chroma_w) : pic->width;
        for (int y = 0; y < h; ++y)
            std::memset(pic->data[p] + std::size_t(y) * pic->linesize[p], colour[p], w);
    }
}

}  // namespace

int setUpVideo(Engine& e, OutputStream& o, InputStream& s) {
    const AVCodecParameters* par = s.st->codecpar;
    const Options& opt = e.opt;
    AVCodecContext* enc = o.enc;
    if (enc->width <= 0 || enc->height <= 0) {
        enc->width = par->width - opt.cropLeft - opt.cropRight + opt.padLeft + opt.padRight;
        enc->height = par->height - opt.cropTop - opt.cropBottom + opt.padTop + opt.padBottom;
    }
    if (enc->pix_fmt == AV_PIX_FMT_NONE) {
        const auto decoded = AVPixelFormat(par->format);
        enc->pix_fmt =
            o.encoder && o.encoder->pix_fmts
                ? avcodec_find_best_pix_fmt_of_list(o.encoder->pix_fmts, decoded, 0, nullptr)
                : decoded;
    }
    if (enc->sample_aspect_ratio.num == 0) enc->sample_aspect_ratio = par->sample_aspect_ratio;
    o.pictureConversion = opt.cropTop || opt.cropBottom || opt.cropLeft || opt.cropRight ||
                          opt.padTop || opt.padBottom || opt.padLeft || opt.padRight ||
                          enc->width != par->width || enc->height != par->height ||
                          enc->pix_fmt != par->format;
    if (enc->width <= 0 || enc->height <= 0 || enc->pix_fmt == AV_PIX_FMT_NONE) {
        e.record("Cannot allocate temp picture, check pix fmt\n");
        return -1;
    }
    return 0;
}

// Crops, pads and scales `frame` into the stream's picture; null on failure.
static AVFrame* convertPicture(Engine& e, OutputStream& o, AVFrame* frame) {
    const Options& opt = e.opt;
    AVCodecContext* enc = o.enc;
    frame->crop_top = opt.cropTop, frame->crop_bottom = opt.cropBottom;
    frame->crop_left = opt.cropLeft, frame->crop_right = opt.cropRight;
    if (av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED) < 0) return nullptr;
    const int areaW = enc->width - opt.padLeft - opt.padRight;
    const int areaH = enc->height - opt.padTop - opt.padBottom;
    o.sws.reset(sws_getCachedContext(o.sws.release(), frame->width, frame->height,
                                     AVPixelFormat(frame->format), areaW, areaH, enc->pix_fmt,
                                     opt.scalerFlags, nullptr, nullptr, nullptr));
    if (!o.sws) {
        e.record("Cannot get resampling context\n");
        return nullptr;
    }
    if (!o.scaled) {
        o.scaled.reset(av_frame_alloc());
        if (o.scaled) {
            o.scaled->width = enc->width;
            o.scaled->height = enc->height;
            o.scaled->format = enc->pix_fmt;
        }
        if (!o.scaled || av_frame_get_buffer(o.scaled.get(), 0) < 0) {
            o.scaled.reset();
            e.record("Cannot allocate temp picture, check pix fmt\n");
            return nullptr;
        }
        fillPadColour(o.scaled.get(), opt.padColor);
    }
    // The encoder may still hold the previous picture; a private copy keeps the borders.
    if (av_frame_make_writable(o.scaled.get()) < 0) return nullptr;
    AVFrame* pic = o.scaled.get();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(enc->pix_fmt);
    std::uint8_t* dst[4] = {};
    for (int p = 0; p < 4 && pic->data[p]; ++p) {
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int top = chroma ? opt.padTop >> desc->log2_chroma_h : opt.padTop;
        const int left = chroma ? opt.padLeft >> desc->log2_chroma_w : opt.padLeft;
        int step = 1;
        for (int c = 0; c < desc->nb_components; ++c)
            if (desc->comp[c].plane == p) step = std::max(step, desc->comp[c].step);
        dst[p] = pic->data[p] + std::size_t(top) * pic->linesize[p] + std::size_t(left) * step;
    }
    sws_scale(o.sws.get(), frame->data, frame->linesize, 0, frame->height, dst, pic->linesize);
    return pic;
}

int Engine::videoOutput(OutputStream& o, InputStream&, AVFrame* frame, std::int64_t frameTime) {
    AVCodecContext* enc = o.enc;
    const double position =
        double(frameTime - opt.startTime) / AV_TIME_BASE / av_q2d(enc->time_base);
    std::int64_t copies = 1;
    if (opt.videoSyncMethod) {
        const double delta = position - double(o.syncCounter);
        if (delta < -1.1)
            copies = 0;
        else if (delta > 1.1)
            copies = std::llrint(delta);
    } else {
        o.syncCounter = std::llrint(position);
    }
    copies = std::min<std::int64_t>(copies, opt.maxFrames[AVMEDIA_TYPE_VIDEO] - o.frameNumber);
    if (copies <= 0) return 0;

    AVFrame* pic = frame;
    if (o.pictureConversion) {
        pic = convertPicture(*this, o, frame);
        if (!pic) return -1;
    }
    pic->pict_type = AV_PICTURE_TYPE_NONE;
    for (std::int64_t i = 0; i < copies; ++i) {
        pic->pts = o.syncCounter;
        if (encodeAndWrite(o, pic) < 0) {
            record("Video encoding failed\n");
            return -1;
        }
        ++o.syncCounter;
        ++o.frameNumber;
    }
    return 0;
}

int Engine::videoFlush(OutputStream& o) {
    if (encodeAndWrite(o, nullptr) < 0) {
        record("Video encoding failed\n");
        return -1;
    }
    return 0;
}

int Engine::subtitleOutput(OutputStream& o, InputStream& s, AVSubtitle& sub) {
    if (sub.pts == AV_NOPTS_VALUE) sub.pts = s.currentTime;
    subtitleBuffer.resize(64 * 1024);
    // DVB subtitles go out twice: once to show, once (empty) to clear.
    const int copies = o.enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    const unsigned rects = sub.num_rects;
    int ret = 0;
    for (int i = 0; i < copies && ret >= 0; ++i) {
        if (i == 1) sub.num_rects = 0;
        const int size =
            avcodec_encode_subtitle(o.enc, subtitleBuffer.data(), int(subtitleBuffer.size()), &sub);
        if (size < 0) {
            record("Subtitle encoding failed\n");
            ret = -1;
            break;
        }
        AVPacket* pkt = encoded.get();
        if ((ret = av_new_packet(pkt, size)) < 0) break;
        std::memcpy(pkt->data, subtitleBuffer.data(), size);
        const std::int64_t shown = sub.pts + std::int64_t(sub.start_display_time) * 1000;
        const std::int64_t gone = sub.pts + std::int64_t(sub.end_display_time) * 1000;
        pkt->pts = av_rescale_q(i == 0 ? shown : gone, AV_TIME_BASE_Q, o.st->time_base);
        pkt->dts = pkt->pts;
        if (i == 0 && gone > shown)
            pkt->duration = av_rescale_q(gone - shown, AV_TIME_BASE_Q, o.st->time_base);
        ret = writePacket(o, pkt);
        av_packet_unref(pkt);
    }
    sub.num_rects = rects;
    ++o.frameNumber;
    return ret;
}

}  // namespace mffmpg::detail
