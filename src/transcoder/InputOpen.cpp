// Opening an input: forced decoders, container detection, stream information, start seek.
#include <cstring>

#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace mffmpg::detail {
namespace {

// Resolves a forced codec name; false (with the text recorded) when it is unusable.
bool findCodec(Engine& e, const std::string& name, AVMediaType type, bool encoder,
               const AVCodec*& codec) {
    codec = nullptr;
    if (name.empty()) return true;
    const char* kind = encoder ? "encoder" : "decoder";
    codec = encoder ? avcodec_find_encoder_by_name(name.c_str())
                    : avcodec_find_decoder_by_name(name.c_str());
    if (!codec) {
        // A codec's family name ("mp3") also names its decoder.
        const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name.c_str());
        if (desc) codec = encoder ? avcodec_find_encoder(desc->id) : avcodec_find_decoder(desc->id);
    }
    if (!codec) {
        e.record("Unknown %s '%s'\n", kind, name.c_str());
        return false;
    }
    if (codec->type != type) {
        e.record("Invalid %s type '%s'\n", kind, name.c_str());
        codec = nullptr;
        return false;
    }
    return true;
}

// The decoders the options force, by kind; null where the input's own are used.
struct ForcedDecoders {
    const AVCodec* video = nullptr;
    const AVCodec* audio = nullptr;
    const AVCodec* subtitle = nullptr;
};

// A raw format's layout from the options; detected formats ignore it. The caller frees it.
AVDictionary* rawInputParameters(const Options& opt) {
    AVDictionary* params = nullptr;
    av_dict_set_int(&params, "sample_rate", opt.audioSampleRate, 0);
    av_dict_set_int(&params, "channels", opt.audioChannels, 0);
    av_dict_set(
        &params, "framerate",
        (std::to_string(opt.frameRate.num) + "/" + std::to_string(opt.frameRate.den)).c_str(), 0);
    if (opt.frameWidth > 0)
        av_dict_set(&params, "video_size",
                    (std::to_string(opt.frameWidth + opt.padLeft + opt.padRight) + "x" +
                     std::to_string(opt.frameHeight + opt.padTop + opt.padBottom))
                        .c_str(),
                    0);
    if (opt.pixelFormat != AV_PIX_FMT_NONE)
        av_dict_set(&params, "pixel_format", av_get_pix_fmt_name(opt.pixelFormat), 0);
    return params;
}

// One input stream a stream of `ic`, the input file's `file`-th. The options learn the input's
// picture and sound layout, which an output opened next takes as its default.
void addInputStreams(Engine& e, AVFormatContext* ic, int file, const ForcedDecoders& forced) {
    Options& opt = e.opt;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        InputStream s;
        s.file = file;
        s.index = int(i);
        s.st = st;
        s.threadCount = opt.threadCount;
        s.decoder = avcodec_find_decoder(par->codec_id);
        switch (par->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                if (forced.video) s.decoder = forced.video;
                opt.frameWidth = par->width - opt.cropLeft - opt.cropRight;
                opt.frameHeight = par->height - opt.cropTop - opt.cropBottom;
                opt.aspectRatio = par->sample_aspect_ratio;
                if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
                    opt.frameRate = st->r_frame_rate;
                if (opt.videoDisabled) st->discard = AVDISCARD_ALL;
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (forced.audio) s.decoder = forced.audio;
                // An output opened next defaults to the input's layout.
                if (par->ch_layout.nb_channels > 0) opt.audioChannels = par->ch_layout.nb_channels;
                if (par->sample_rate > 0) opt.audioSampleRate = par->sample_rate;
                if (opt.audioDisabled) st->discard = AVDISCARD_ALL;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (forced.subtitle) s.decoder = forced.subtitle;
                if (opt.subtitleDisabled) st->discard = AVDISCARD_ALL;
                break;
            default:
                // Data streams and attachments (fonts, pictures) are never converted.
                st->discard = AVDISCARD_ALL;
                break;
        }
        e.ist.push_back(s);
    }
}

}  // namespace

bool findEncoder(Engine& e, const std::string& name, AVMediaType type, const AVCodec*& codec) {
    return findCodec(e, name, type, true, codec);
}

AVFormatContext* Engine::openInputFile(const std::string& path) {
    if (int(inputs.size()) >= kMaxFiles) {
        record("Too many input files\n");
        return nullptr;
    }
    ForcedDecoders forced;
    if (!findCodec(*this, opt.videoCodecName, AVMEDIA_TYPE_VIDEO, false, forced.video) ||
        !findCodec(*this, opt.audioCodecName, AVMEDIA_TYPE_AUDIO, false, forced.audio) ||
        !findCodec(*this, opt.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, forced.subtitle))
        return nullptr;

    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        owner.PrintError(path, AVERROR(ENOMEM));
        return nullptr;
    }
    ctx->interrupt_callback = interruptCallback();
    copyNamedOptions(ctx, formatOptions, AV_OPT_FLAG_DECODING_PARAM);
    if (forced.video) ctx->video_codec_id = forced.video->id;
    if (forced.audio) ctx->audio_codec_id = forced.audio->id;
    if (forced.subtitle) ctx->subtitle_codec_id = forced.subtitle->id;

    AVDictionary* params = opt.forcedInput ? rawInputParameters(opt) : nullptr;
    auto in = std::make_unique<InputFile>();
    int ret = in->input.open(path, ctx, opt.forcedInput, &params);
    av_dict_free(&params);
    if (ret < 0) {
        owner.PrintError(path, ret);
        return nullptr;
    }
    AVFormatContext* ic = in->ctx();
    // GIF pictures are not media input.
    if (std::strcmp(ic->iformat->name, "gif") == 0) {
        owner.PrintError(path, AVERROR_INVALIDDATA);
        return nullptr;
    }
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        record("%s: could not find codec parameters\n", path.c_str());
        return nullptr;
    }

    std::int64_t timestamp = opt.startTime;
    if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
    if (opt.startTime != 0) {
        if (avformat_seek_file(ic, -1, INT64_MIN, timestamp, timestamp, 0) < 0)
            record("%s: could not seek to position %0.3f\n", path.c_str(), timestamp / 1e6);
        opt.startTime = 0;
    }

    if (int(ic->nb_streams) > kMaxStreams) {
        record("%s: too many streams\n", path.c_str());
        return nullptr;
    }
    in->firstStream = int(ist.size());
    in->streamCount = int(ic->nb_streams);
    addInputStreams(*this, ic, int(inputs.size()), forced);
    in->size = ic->pb ? avio_size(ic->pb) : 0;
    if (in->size < 0) in->size = 0;
    in->timeOffset = opt.inputTimeOffset - (opt.copyTimestamps ? 0 : timestamp);
    if (opt.verbosity >= 0) av_dump_format(ic, int(inputs.size()), path.c_str(), 0);
    opt.forcedInput = nullptr;
    opt.forcedOutput = nullptr;
    inputs.push_back(std::move(in));
    return ic;
}

}  // namespace mffmpg::detail
