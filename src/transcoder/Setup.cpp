// The set-up before the processing loop: stream mapping, encoders and decoders, two-pass
// statistics, metadata maps and headers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "transcoder/detail/Engine.h"

namespace mffmpg::detail {
namespace {

AVMediaType typeOf(const OutputStream& o) {
    return o.st->codecpar->codec_type;
}
AVMediaType typeOf(const InputStream& s) {
    return s.st->codecpar->codec_type;
}

// The input stream an output stream takes when no maps are given, or -1.
int automaticSource(const Engine& e, const OutputStream& o, const std::vector<bool>& used) {
    auto usable = [&](int i) {
        const InputStream& s = e.ist[i];
        return typeOf(s) == typeOf(o) && s.st->discard != AVDISCARD_ALL &&
               !(s.st->disposition & AV_DISPOSITION_ATTACHED_PIC);
    };
    if (o.file < int(e.inputs.size())) {
        const InputFile& f = *e.inputs[o.file];
        for (int i = f.firstStream; i < f.firstStream + f.streamCount; ++i)
            if (usable(i) && !used[i]) return i;
    }
    for (int i = 0; i < int(e.ist.size()); ++i)
        if (usable(i) && !used[i]) return i;
    for (int i = 0; i < int(e.ist.size()); ++i)
        if (usable(i)) return i;
    return -1;
}

int mapStreams(Engine& e) {
    for (auto& out : e.outputs) {
        if (out->ctx->nb_streams == 0) {
            e.record("Output file does not contain any stream\n");
            return -1;
        }
    }
    auto& maps = e.opt.streamMaps;
    if (!maps.empty()) {
        if (maps.size() != e.ost.size()) {
            e.record("Number of stream maps must match number of output streams\n");
            return -1;
        }
        auto find = [&](int file, int stream) {
            if (file < 0 || file >= int(e.inputs.size())) return -1;
            const InputFile& f = *e.inputs[file];
            return stream >= 0 && stream < f.streamCount ? f.firstStream + stream : -1;
        };
        for (std::size_t i = 0; i < maps.size(); ++i) {
            const StreamMap& m = maps[i];
            OutputStream& o = *e.ost[i];
            o.source = find(m.file, m.stream);
            if (o.source < 0) {
                e.record("Could not find input stream #%d.%d\n", m.file, m.stream);
                return -1;
            }
            o.syncSource = find(m.syncFile, m.syncStream);
            if (o.syncSource < 0) {
                e.record("Could not find sync stream #%d.%d\n", m.syncFile, m.syncStream);
                return -1;
            }
            if (typeOf(e.ist[o.source]) != typeOf(o)) {
                e.record("Codec type mismatch for mapping #%d.%d -> #%d.%d\n", m.file, m.stream,
                         o.file, o.index);
                return -1;
            }
        }
    } else {
        std::vector<bool> used(e.ist.size(), false);
        for (auto& o : e.ost) {
            o->source = automaticSource(e, *o, used);
            if (o->source < 0) {
                e.record("Could not find input stream matching output stream #%d.%d\n", o->file,
                         o->index);
                return -1;
            }
            o->syncSource = o->source;
            used[o->source] = true;
        }
    }
    for (auto& o : e.ost) {
        InputStream& s = e.ist[o->source];
        s.discarded = false;
        s.st->discard = AVDISCARD_DEFAULT;
    }
    // Streams nobody takes are skipped by the demuxer.
    for (InputStream& s : e.ist)
        if (s.discarded) s.st->discard = AVDISCARD_ALL;
    return 0;
}

void copyParameters(OutputStream& o, const InputStream& s, const AVFormatContext* oc) {
    AVCodecParameters* par = o.st->codecpar;
    avcodec_parameters_copy(par, s.st->codecpar);
    // Keep the input's tag only where the output container agrees with it.
    unsigned tag = 0;
    if (oc->oformat->codec_tag &&
        av_codec_get_id(oc->oformat->codec_tag, par->codec_tag) != par->codec_id &&
        av_codec_get_tag2(oc->oformat->codec_tag, par->codec_id, &tag))
        par->codec_tag = 0;
    o.st->time_base = s.st->time_base;
    o.st->avg_frame_rate = s.st->avg_frame_rate;
    o.st->r_frame_rate = s.st->r_frame_rate;
    o.st->sample_aspect_ratio = s.st->sample_aspect_ratio;
}

// The encoder's sample format: the decoder's when the encoder takes it, else the same
// sample type in the other layout (s16 for s16p), else the encoder's first.
void chooseSampleFormat(OutputStream& o, const InputStream& s) {
    const auto want = AVSampleFormat(s.st->codecpar->format);
    const AVSampleFormat* list = o.encoder->sample_fmts;
    if (!list) {
        o.enc->sample_fmt = want == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_S16 : want;
        return;
    }
    const AVSampleFormat other = av_sample_fmt_is_planar(want) ? av_get_packed_sample_fmt(want)
                                                               : av_get_planar_sample_fmt(want);
    o.enc->sample_fmt = list[0];
    for (const AVSampleFormat* f = list; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == other) o.enc->sample_fmt = other;
    for (const AVSampleFormat* f = list; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == want) o.enc->sample_fmt = want;
}

int setUpTwoPass(Engine& e, OutputStream& o, int number) {
    if (e.opt.pass != 1 && e.opt.pass != 2) return 0;
    if (typeOf(o) != AVMEDIA_TYPE_VIDEO) return 0;
    std::error_code ec;
    auto folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        e.record("Internal error");
        return -1;
    }
    const std::string path =
        (folder / (e.opt.passLogBase + "-" + std::to_string(number) + ".log")).string();
    if (e.opt.pass == 1) {
        o.statsFile.reset(std::fopen(path.c_str(), "wb"));
        if (!o.statsFile) {
            e.record("Internal error");
            return -1;
        }
        o.enc->flags |= AV_CODEC_FLAG_PASS1;
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            e.record("Internal error");
            return -1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        o.statsIn = text.str();
        o.enc->stats_in = o.statsIn.data();
        o.enc->flags |= AV_CODEC_FLAG_PASS2;
    }
    return 0;
}

// Whether the encoder opens for the stream's layout at `bitRate`, tried on a copy.
bool acceptsBitRate(Engine& e, const OutputStream& o, std::int64_t bitRate) {
    AVCodecContext* probe = avcodec_alloc_context3(o.encoder);
    AVCodecParameters* par = avcodec_parameters_alloc();
    bool ok = false;
    if (probe && par && avcodec_parameters_from_context(par, o.enc) >= 0 &&
        avcodec_parameters_to_context(probe, par) >= 0) {
        probe->time_base = o.enc->time_base;
        probe->flags = o.enc->flags;
        probe->bit_rate = bitRate;
        ok = e.owner.OpenCodec(probe, o.encoder) >= 0;
    }
    avcodec_parameters_free(&par);
    if (probe) e.owner.CloseCodec(probe);
    return ok;
}

// Managed-rate encoders (Vorbis) accept only a range of bit rates for a rate and channel
// count: the accepted bit rate nearest to the refused one (to 1 kbit/s), or 0 when none is.
std::int64_t nearestAcceptedBitRate(Engine& e, const OutputStream& o) {
    constexpr std::int64_t kStep = 1000, kLowest = 8000, kHighest = 2000000;
    std::int64_t refused = o.enc->bit_rate, accepted = 0;
    for (std::int64_t rate = refused * 2; rate <= kHighest && !accepted; rate *= 2) {
        if (acceptsBitRate(e, o, rate))
            accepted = rate;
        else
            refused = rate;
    }
    if (!accepted) {
        refused = o.enc->bit_rate;
        for (std::int64_t rate = refused / 2; rate >= kLowest && !accepted; rate /= 2) {
            if (acceptsBitRate(e, o, rate))
                accepted = rate;
            else
                refused = rate;
        }
    }
    if (!accepted) return 0;
    // The boundary between the two, found by halving the gap.
    while (std::llabs(accepted - refused) > kStep) {
        const std::int64_t middle = (refused + accepted) / 2 / kStep * kStep;
        if (middle == refused || middle == accepted) break;
        (acceptsBitRate(e, o, middle) ? accepted : refused) = middle;
    }
    return accepted;
}

int openEncoder(Engine& e, OutputStream& o) {
    if (!o.encoder) {
        e.record("Unsupported codec for output stream #%d.%d\n", o.file, o.index);
        return -1;
    }
    // Text subtitles keep the style header of their source.
    const InputStream& s = e.ist[o.source];
    if (typeOf(o) == AVMEDIA_TYPE_SUBTITLE && s.dec && s.dec->subtitle_header &&
        !o.enc->subtitle_header) {
        o.enc->subtitle_header =
            static_cast<std::uint8_t*>(av_mallocz(s.dec->subtitle_header_size + 1));
        if (!o.enc->subtitle_header) return AVERROR(ENOMEM);
        std::memcpy(o.enc->subtitle_header, s.dec->subtitle_header, s.dec->subtitle_header_size);
        o.enc->subtitle_header_size = s.dec->subtitle_header_size;
    }
    const bool managedAudio = typeOf(o) == AVMEDIA_TYPE_AUDIO && o.enc->bit_rate > 0 &&
                              !(o.enc->flags & AV_CODEC_FLAG_QSCALE);
    // A failed open clears the layout; a second try needs it back.
    AVChannelLayout layout{};
    av_channel_layout_copy(&layout, &o.enc->ch_layout);
    int opened = e.owner.OpenCodec(o.enc, o.encoder);
    if (opened < 0 && managedAudio) {
        av_channel_layout_uninit(&o.enc->ch_layout);
        av_channel_layout_copy(&o.enc->ch_layout, &layout);
        if (const std::int64_t nearest = nearestAcceptedBitRate(e, o)) {
            o.enc->bit_rate = nearest;
            opened = e.owner.OpenCodec(o.enc, o.encoder);
        }
    }
    av_channel_layout_uninit(&layout);
    if (opened < 0) {
        e.record(
            "Error while opening codec for output stream #%d.%d - maybe incorrect parameters "
            "such as bit_rate, rate, width or height\n",
            o.file, o.index);
        return -1;
    }
    o.encoderOpen = true;
    avcodec_parameters_from_context(o.st->codecpar, o.enc);
    o.st->time_base = o.enc->time_base;
    if (typeOf(o) == AVMEDIA_TYPE_AUDIO) {
        // Room for 256 KiB of 16-bit samples; the FIFO grows when a frame needs more.
        o.fifo.reset(av_audio_fifo_alloc(o.enc->sample_fmt, o.enc->ch_layout.nb_channels,
                                         std::max(o.enc->frame_size, 65536)));
        if (!o.fifo) return AVERROR(ENOMEM);
    }
    return 0;
}

int openDecoder(Engine& e, InputStream& s) {
    if (!s.decoder) {
        e.record("Unsupported codec (id=%d) for input stream #%d.%d\n",
                 int(s.st->codecpar->codec_id), s.file, s.index);
        return -1;
    }
    s.dec = avcodec_alloc_context3(s.decoder);
    if (!s.dec) return AVERROR(ENOMEM);
    avcodec_parameters_to_context(s.dec, s.st->codecpar);
    s.dec->pkt_timebase = s.st->time_base;
    // Audio decodes on the engine's own thread: a frame of audio is too little work to hand to
    // another thread and back, which costs more CPU than the decoding it spreads (FLAC: about
    // a tenth more), and a job's workers keep the cores busy already.
    if (s.threadCount > 1 && s.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        s.dec->thread_count = s.threadCount;
    if (e.owner.OpenCodec(s.dec, s.decoder) < 0) {
        e.record("Error while opening codec for input stream #%d.%d\n", s.file, s.index);
        return -1;
    }
    return 0;
}

int applyMetadataMaps(Engine& e) {
    for (const MetadataMap& m : e.opt.metadataMaps) {
        if (m.outputFile < 0 || m.outputFile >= int(e.outputs.size())) {
            e.record("Invalid output file index %d map_meta_data(%d,%d)\n", m.outputFile,
                     m.outputFile, m.inputFile);
            return AVERROR(EINVAL);
        }
        if (m.inputFile < 0 || m.inputFile >= int(e.inputs.size())) {
            e.record("Invalid input file index %d map_meta_data(%d,%d)\n", m.inputFile,
                     m.outputFile, m.inputFile);
            return AVERROR(EINVAL);
        }
        AVDictionary* from = e.inputs[m.inputFile]->ctx()->metadata;
        AVDictionary** to = &e.outputs[m.outputFile]->ctx->metadata;
        for (const char* key : {"title", "artist", "author", "copyright", "comment", "album",
                                "date", "track", "genre"}) {
            if (AVDictionaryEntry* t = av_dict_get(from, key, nullptr, 0))
                av_dict_set(to, key, t->value, 0);
        }
    }
    return 0;
}

}  // namespace

int setUpVideo(Engine& e, OutputStream& o, InputStream& s);

int Engine::setUp() {
    if (int ret = mapStreams(*this); ret < 0) return ret;

    for (std::size_t i = 0; i < ost.size(); ++i) {
        OutputStream& o = *ost[i];
        InputStream& s = ist[o.source];
        if (o.copy) {
            copyParameters(o, s, outputs[o.file]->ctx);
            continue;
        }
        s.decodingNeeded = true;
        o.encodingNeeded = true;
        if (typeOf(o) == AVMEDIA_TYPE_AUDIO && o.encoder) chooseSampleFormat(o, s);
        if (typeOf(o) == AVMEDIA_TYPE_VIDEO)
            if (int ret = setUpVideo(*this, o, s); ret < 0) return ret;
        if (int ret = setUpTwoPass(*this, o, int(i)); ret < 0) return ret;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (opt.verbosity >= 0) av_dump_format(outputs[i]->ctx, int(i), outputs[i]->ctx->url, 1);

    // Subtitle encoders need their decoder's style header, so they open after the decoders.
    for (auto& o : ost)
        if (o->encodingNeeded && typeOf(*o) != AVMEDIA_TYPE_SUBTITLE)
            if (int ret = openEncoder(*this, *o); ret < 0) return ret;
    for (InputStream& s : ist)
        if (s.decodingNeeded)
            if (int ret = openDecoder(*this, s); ret < 0) return ret;
    for (auto& o : ost)
        if (o->encodingNeeded && typeOf(*o) == AVMEDIA_TYPE_SUBTITLE)
            if (int ret = openEncoder(*this, *o); ret < 0) return ret;

    for (InputStream& s : ist) {
        s.nextTime = AV_NOPTS_VALUE;
        s.currentTime = 0;
        s.starting = true;
    }
    if (int ret = applyMetadataMaps(*this); ret < 0) return ret;

    bool allRtp = true;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        OutputFile& out = *outputs[i];
        if (avformat_write_header(out.ctx, nullptr) < 0) {
            record("Could not write header for output file #%d (incorrect codec parameters ?)\n",
                   int(i));
            return AVERROR(EINVAL);
        }
        out.headerWritten = true;
        allRtp = allRtp && std::strcmp(out.ctx->oformat->name, "rtp") == 0;
    }
    if (int ret = writeCoverPictures(); ret < 0) return ret;
    if (allRtp) {
        std::vector<AVFormatContext*> contexts;
        for (auto& out : outputs) contexts.push_back(out->ctx);
        owner.SdpHook(contexts.data(), int(contexts.size()));
    }
    return 0;
}

}  // namespace mffmpg::detail
