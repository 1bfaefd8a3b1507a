// Creating an output: container choice, its video, audio and subtitle streams, the file itself.
#include <cstring>

#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace mffmpg::detail {

bool findEncoder(Engine& e, const std::string& name, AVMediaType type, const AVCodec*& codec);

namespace {

// Containers whose default video codec is PNG only carry cover pictures (MP3, FLAC, AIFF):
// a conversion never creates a video stream for them on its own.
bool defaultVideoIsCoverOnly(const AVOutputFormat* fmt) {
    // Only a PNG default is taken as cover-only.
    return fmt->video_codec == AV_CODEC_ID_PNG;
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cut(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool inputsHave(const std::vector<InputStream>& ist, AVMediaType type) {
    for (const InputStream& s : ist)
        if (s.st->codecpar->codec_type == type && s.st->discard != AVDISCARD_ALL) return true;
    return false;
}

}  // namespace

bool Engine::setOutputTags(AVFormatContext* ctx, const OutputTags& tags) {
    if (!ctx) return false;
    // The tag fields have fixed widths: 511 bytes of text, 31 for the genre.
    auto put = [&](const char* key, const std::string& value, std::size_t width) {
        // Empty values are left out; av_dict_set with flags 0 replaces an existing entry of the
        // same key.
        if (!value.empty()) av_dict_set(&ctx->metadata, key, cut(value, width).c_str(), 0);
    };
    put("title", tags.title, 511);
    put("artist", tags.author, 511);
    // AIFF's own chunks know the author by that name only.
    if (std::strcmp(ctx->oformat->name, "aiff") == 0) put("author", tags.author, 511);
    put("copyright", tags.copyright, 511);
    put("comment", tags.comment, 511);
    put("album", tags.album, 511);
    put("genre", tags.genre, 31);
    // Zero track and year mean unset; the year goes in under "date".
    if (tags.track != 0) av_dict_set_int(&ctx->metadata, "track", tags.track, 0);
    if (tags.year != 0) av_dict_set_int(&ctx->metadata, "date", tags.year, 0);
    return true;
}

static OutputStream* newStream(Engine& e, OutputFile& out, int fileIndex, AVMediaType type) {
    AVFormatContext* oc = out.ctx;
    // Refused once the container holds kMaxStreams streams, before any stream is made.
    if (oc->nb_streams >= unsigned(kMaxStreams)) {
        e.record("Could not alloc stream\n");
        return nullptr;
    }
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) {
        e.record("Could not alloc stream\n");
        return nullptr;
    }
    auto o = std::make_unique<OutputStream>();
    o->file = fileIndex;
    o->index = st->index;
    o->st = st;
    st->codecpar->codec_type = type;
    Options& opt = e.opt;

    // Any type other than audio and video takes the subtitle settings.
    const bool copy = type == AVMEDIA_TYPE_AUDIO   ? opt.audioCopy
                      : type == AVMEDIA_TYPE_VIDEO ? opt.videoCopy
                                                   : opt.subtitleCopy;
    const std::string& name = type == AVMEDIA_TYPE_AUDIO   ? opt.audioCodecName
                              : type == AVMEDIA_TYPE_VIDEO ? opt.videoCodecName
                                                           : opt.subtitleCodecName;
    if (copy) {
        o->copy = true;
    } else {
        const AVCodec* codec = nullptr;
        // An encoder named by the user must be found or the stream fails; otherwise the one the
        // container guesses for this URL and type is used.
        if (!name.empty()) {
            if (!findEncoder(e, name, type, codec)) return nullptr;
        } else {
            AVCodecID id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
            codec = avcodec_find_encoder(id);
        }
        o->encoder = codec;
        o->enc = avcodec_alloc_context3(codec);
        if (!o->enc) {
            e.record("Could not alloc stream\n");
            return nullptr;
        }
        AVCodecContext* enc = o->enc;
        const int typeFlag = type == AVMEDIA_TYPE_AUDIO   ? AV_OPT_FLAG_AUDIO_PARAM
                             : type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM
                                                          : AV_OPT_FLAG_SUBTITLE_PARAM;
        // Only options given through setOption that apply to this media type and to encoding are
        // copied onto the new encoder.
        e.copyNamedOptions(enc, e.codecOptions[type], typeFlag | AV_OPT_FLAG_ENCODING_PARAM);
        if (opt.threadCount > 1) enc->thread_count = opt.threadCount;
        // Containers with global headers need the codec's header out of band, so the flag is set
        // before the encoder is opened.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (type == AVMEDIA_TYPE_AUDIO) {
            if (opt.audioQuality > kNoAudioQuality) {
                enc->flags |= AV_CODEC_FLAG_QSCALE;
                // FF_QP2LAMBDA converts the quality scale into lambda units: quality 4 gives 4 ×
                // 118 = 472.
                enc->global_quality = int(FF_QP2LAMBDA * opt.audioQuality);
            }
            if (opt.audioCodecTag) enc->codec_tag = opt.audioCodecTag;
            // The layout is reset and rebuilt with the default layout for the requested channel
            // count, so 2 gives stereo.
            av_channel_layout_uninit(&enc->ch_layout);
            av_channel_layout_default(&enc->ch_layout, opt.audioChannels);
            enc->sample_rate = opt.audioSampleRate;
            // One tick per sample.
            enc->time_base = AVRational{1, opt.audioSampleRate};
            o->measure = opt.measureLoudness;
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            if (opt.videoQuality > 0) {
                enc->flags |= AV_CODEC_FLAG_QSCALE;
                enc->global_quality = int(FF_QP2LAMBDA * opt.videoQuality);
            }
            if (opt.videoCodecTag) enc->codec_tag = opt.videoCodecTag;
            AVRational rate = opt.frameRate;
            // A codec with a fixed list of rates gets the listed one nearest to the request.
            if (codec && codec->supported_framerates) {
                int best = av_find_nearest_q_idx(rate, codec->supported_framerates);
                rate = codec->supported_framerates[best];
            }
            enc->framerate = rate;
            enc->time_base = av_inv_q(rate);
            // The encoded size includes padding: a 352-wide frame with 8 on each side encodes at
            // 368.
            enc->width = opt.frameWidth + opt.padLeft + opt.padRight;
            enc->height = opt.frameHeight + opt.padTop + opt.padBottom;
            enc->sample_aspect_ratio = opt.aspectRatio;
            enc->pix_fmt = opt.pixelFormat;
            // A negative value leaves the field order as the encoder set it.
            if (opt.topFieldFirst >= 0)
                enc->field_order = opt.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
        } else {
            enc->time_base = AV_TIME_BASE_Q;
        }
    }
    // The stream's time base follows the same rates. The per-type settings are then reset, so
    // copy, codec name and disabled apply to this one stream and the next output starts from
    // defaults.
    if (type == AVMEDIA_TYPE_AUDIO) {
        st->time_base = AVRational{1, opt.audioSampleRate};
        opt.audioDisabled = false, opt.audioCopy = false, opt.audioCodecName.clear();
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        st->time_base = av_inv_q(opt.frameRate);
        opt.videoDisabled = false, opt.videoCopy = false, opt.videoCodecName.clear();
    } else {
        st->time_base = AV_TIME_BASE_Q;
        opt.subtitleDisabled = false, opt.subtitleCopy = false, opt.subtitleCodecName.clear();
    }
    // ost owns the stream; the returned pointer stays valid as the vector grows because only the
    // unique_ptr moves.
    e.ost.push_back(std::move(o));
    return e.ost.back().get();
}

AVFormatContext* Engine::openOutputFile(const std::string& path, const std::string& named) {
    // An output is refused once kMaxFiles files exist.
    if (int(outputs.size()) >= kMaxFiles) {
        record("Too many output files\n");
        return nullptr;
    }
    const std::string url = path == "-" ? "pipe:" : path;
    // A forced format wins; otherwise the format is guessed from the name given for it, or from
    // the URL when that is empty.
    const AVOutputFormat* fmt =
        opt.forcedOutput ? opt.forcedOutput
                         : av_guess_format(nullptr, (named.empty() ? url : named).c_str(), nullptr);
    if (!fmt) {
        record("Unable to find a suitable output format for '%s'\n", path.c_str());
        return nullptr;
    }
    auto out = std::make_unique<OutputFile>();
    // The URL is cut to 1023 bytes without splitting a character.
    if (avformat_alloc_output_context2(&out->ctx, fmt, nullptr, cut(url, 1023).c_str()) < 0) {
        owner.PrintError(path, AVERROR(ENOMEM));
        return nullptr;
    }
    AVFormatContext* oc = out->ctx;
    oc->interrupt_callback = interruptCallback();
    // AIFF keeps album, genre and track only in an ID3 chunk, which it writes on request.
    if (std::strcmp(fmt->name, "aiff") == 0) av_opt_set_int(oc->priv_data, "write_id3v2", 1, 0);
    const std::size_t firstNewStream = ost.size();
    const int fileIndex = int(outputs.size());
    // A failure takes the half-made output and its streams back out of the tables.
    auto fail = [&]() -> AVFormatContext* {
        while (ost.size() > firstNewStream) {
            avcodec_free_context(&ost.back()->enc);
            ost.pop_back();
        }
        if (out->ioOpen) avio_closep(&oc->pb);
        avformat_free_context(oc);
        return nullptr;
    };

    // Video needs a container with a default video codec that is not cover-only, or an explicit
    // copy or codec. Audio likewise, while subtitles come only on request.
    bool video = (fmt->video_codec != AV_CODEC_ID_NONE && !defaultVideoIsCoverOnly(fmt)) ||
                 opt.videoCopy || !opt.videoCodecName.empty();
    bool audio =
        fmt->audio_codec != AV_CODEC_ID_NONE || opt.audioCopy || !opt.audioCodecName.empty();
    bool subtitle = opt.subtitleCopy || !opt.subtitleCodecName.empty();
    // With inputs open, each kind also needs a matching input stream that is not discarded; with
    // none yet, the container alone decides.
    if (!inputs.empty()) {
        video = video && inputsHave(ist, AVMEDIA_TYPE_VIDEO);
        audio = audio && inputsHave(ist, AVMEDIA_TYPE_AUDIO);
        subtitle = subtitle && inputsHave(ist, AVMEDIA_TYPE_SUBTITLE);
    }
    // The disable switches override everything; audio-only removes video and subtitles.
    if (opt.videoDisabled || opt.audioOnly) video = false;
    if (opt.audioDisabled) audio = false;
    if (opt.subtitleDisabled || opt.audioOnly) subtitle = false;

    // Creation order fixes the stream indices: video first, then audio, then subtitle.
    if (video && !newStream(*this, *out, fileIndex, AVMEDIA_TYPE_VIDEO)) return fail();
    if (audio && !newStream(*this, *out, fileIndex, AVMEDIA_TYPE_AUDIO)) return fail();
    if (subtitle && !newStream(*this, *out, fileIndex, AVMEDIA_TYPE_SUBTITLE)) return fail();
    setOutputTags(oc, opt.nextTags);

    if ((fmt->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(url.c_str())) {
        owner.PrintError(path, -33);
        return fail();
    }
    // Formats flagged NOFILE do their own I/O. Others get a file opened with the interrupt
    // callback, so a stop can break a blocking open. ioOpen marks it for closing by fail and
    // cleanUp.
    if (!(fmt->flags & AVFMT_NOFILE)) {
        if (avio_open2(&oc->pb, url.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, nullptr) <
            0) {
            record("Could not open '%s'\n", path.c_str());
            return fail();
        }
        out->ioOpen = true;
    }
    // Seconds to microseconds: 0.7 gives 700000.
    oc->max_delay = int(opt.muxMaxDelay * AV_TIME_BASE);
    copyNamedOptions(oc, formatOptions, AV_OPT_FLAG_ENCODING_PARAM);
    // A cover goes into audio files only: a video output has pictures of its own.
    if (audio && !video) {
        // The cover gets the file's URL only when a real file was opened, not for standard output;
        // otherwise an empty string.
        if (int ret = addCover(*out, out->ioOpen && path != "-" ? url : std::string()); ret < 0) {
            owner.PrintError(path, ret);
            return fail();
        }
    }
    // The forced formats apply to this one output only.
    opt.forcedOutput = nullptr;
    opt.forcedInput = nullptr;
    // The file's index in outputs equals fileIndex, which its streams already carry.
    outputs.push_back(std::move(out));
    return oc;
}

}  // namespace mffmpg::detail
