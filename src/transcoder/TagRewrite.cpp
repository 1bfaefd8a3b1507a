#include "transcoder/TagRewrite.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/base64.h>
#include <libavutil/opt.h>
}

namespace mffmpg {
namespace {

struct InputClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFree {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool isOgg(const AVOutputFormat* fmt) {
    for (const char* name : {"ogg", "oga", "opus", "spx"})
        if (std::strcmp(fmt->name, name) == 0) return true;
    return false;
}

bool holdsAttachedPictures(const AVOutputFormat* fmt) {
    for (const char* name : {"mp3", "aiff", "flac"})
        if (std::strcmp(fmt->name, name) == 0) return true;
    return false;
}

bool isPicture(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The picture types by the names the demuxers give them (ID3v2 APIC and FLAC order).
constexpr const char* kPictureTypes[] = {"Other",
                                         "32x32 pixels 'file icon'",
                                         "Other file icon",
                                         "Cover (front)",
                                         "Cover (back)",
                                         "Leaflet page",
                                         "Media (e.g. label side of CD)",
                                         "Lead artist/lead performer/soloist",
                                         "Artist/performer",
                                         "Conductor",
                                         "Band/Orchestra",
                                         "Composer",
                                         "Lyricist/text writer",
                                         "Recording Location",
                                         "During recording",
                                         "During performance",
                                         "Movie/video screen capture",
                                         "A bright coloured fish",
                                         "Illustration",
                                         "Band/artist logotype",
                                         "Publisher/Studio logotype"};

const char* mimeOf(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_PNG:
            return "image/png";
        case AV_CODEC_ID_MJPEG:
            return "image/jpeg";
        case AV_CODEC_ID_GIF:
            return "image/gif";
        case AV_CODEC_ID_BMP:
            return "image/bmp";
        case AV_CODEC_ID_WEBP:
            return "image/webp";
        case AV_CODEC_ID_TIFF:
            return "image/tiff";
        default:
            return nullptr;
    }
}

// An attached picture as Ogg's METADATA_BLOCK_PICTURE value: a FLAC PICTURE block in base64.
std::string blockPictureComment(const AVStream* st) {
    const AVPacket& pic = st->attached_pic;
    const char* mime = mimeOf(st->codecpar->codec_id);
    if (!mime || !pic.data || pic.size <= 0) return {};
    std::uint32_t type = 3;
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "comment", nullptr, 0)) {
        for (std::uint32_t i = 0; i < std::size(kPictureTypes); ++i)
            if (av_strcasecmp(e->value, kPictureTypes[i]) == 0) type = i;
    }
    const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
    const std::string description = title ? title->value : "";
    std::string block;
    auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) block += char((v >> shift) & 0xFF);
    };
    put32(type);
    put32(std::uint32_t(std::strlen(mime)));
    block += mime;
    put32(std::uint32_t(description.size()));
    block += description;
    put32(std::uint32_t(std::max(0, st->codecpar->width)));
    put32(std::uint32_t(std::max(0, st->codecpar->height)));
    put32(0);  // colour depth and palette size: unknown
    put32(0);
    put32(std::uint32_t(pic.size));
    block.append(reinterpret_cast<const char*>(pic.data), std::size_t(pic.size));
    std::string text(AV_BASE64_SIZE(block.size()), '\0');
    if (!av_base64_encode(text.data(), int(text.size()),
                          reinterpret_cast<const std::uint8_t*>(block.data()), int(block.size())))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

bool copyWithTags(const std::string& from, const std::string& to, const TagList& tags,
                  std::string& error) {
    AVFormatContext* rawIn = nullptr;
    if (int ret = avformat_open_input(&rawIn, from.c_str(), nullptr, nullptr); ret < 0) {
        error = "cannot read '" + from + "': " + reason(ret);
        return false;
    }
    std::unique_ptr<AVFormatContext, InputClose> in(rawIn);
    if (int ret = avformat_find_stream_info(in.get(), nullptr); ret < 0) {
        error = "cannot read '" + from + "': " + reason(ret);
        return false;
    }
    AVFormatContext* rawOut = nullptr;
    if (int ret = avformat_alloc_output_context2(&rawOut, nullptr, nullptr, to.c_str()); ret < 0) {
        error = "no container for '" + to + "': " + reason(ret);
        return false;
    }
    std::unique_ptr<AVFormatContext, OutputFree> out(rawOut);
    const AVOutputFormat* fmt = out->oformat;
    const bool ogg = isOgg(fmt);
    // AIFF keeps its tags other than the title, author and comment in an ID3 chunk.
    if (std::strcmp(fmt->name, "aiff") == 0) av_opt_set_int(out->priv_data, "write_id3v2", 1, 0);
    av_dict_copy(&out->metadata, in->metadata, 0);

    std::vector<int> mapped(in->nb_streams, -1);
    std::vector<std::string> pictureComments;
    AVStream* firstAudio = nullptr;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* ist = in->streams[i];
        if (isPicture(ist)) {
            if (ogg) {
                std::string comment = blockPictureComment(ist);
                if (comment.empty()) {
                    error = "its picture cannot be kept";
                    return false;
                }
                pictureComments.push_back(std::move(comment));
                continue;
            }
            if (!holdsAttachedPictures(fmt)) {
                error = "its picture cannot be kept";
                return false;
            }
        } else if (ist->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;  // the outputs hold audio and pictures only
        }
        AVStream* ost = avformat_new_stream(out.get(), nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        if (!firstAudio && ost->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) firstAudio = ost;
        mapped[i] = ost->index;
    }
    if (!firstAudio) {
        error = "'" + from + "' holds no audio";
        return false;
    }
    // Ogg writes a stream's comments only; everything else goes with the file.
    AVDictionary** target = ogg ? &firstAudio->metadata : &out->metadata;
    if (ogg) {
        av_dict_copy(target, out->metadata, AV_DICT_DONT_OVERWRITE);
        av_dict_free(&out->metadata);
        for (const std::string& comment : pictureComments)
            av_dict_set(target, "METADATA_BLOCK_PICTURE", comment.c_str(), AV_DICT_MULTIKEY);
    }
    for (const auto& [name, value] : tags) av_dict_set(target, name.c_str(), value.c_str(), 0);

    if (int ret = avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE); ret < 0) {
        error = "cannot write '" + to + "': " + reason(ret);
        return false;
    }
    if (int ret = avformat_write_header(out.get(), nullptr); ret < 0) {
        error = "cannot write '" + to + "': " + reason(ret);
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    int ret = packet ? 0 : AVERROR(ENOMEM);
    while (ret >= 0) {
        ret = av_read_frame(in.get(), packet.get());
        if (ret == AVERROR_EOF) {
            ret = 0;
            break;
        }
        if (ret < 0) break;
        const int index = packet->stream_index;
        if (index >= 0 && index < int(mapped.size()) && mapped[std::size_t(index)] >= 0) {
            AVStream* ost = out->streams[mapped[std::size_t(index)]];
            av_packet_rescale_ts(packet.get(), in->streams[index]->time_base, ost->time_base);
            packet->stream_index = ost->index;
            packet->pos = -1;
            ret = av_interleaved_write_frame(out.get(), packet.get());
        }
        av_packet_unref(packet.get());
    }
    const int trailer = av_write_trailer(out.get());
    if (ret >= 0) ret = trailer;
    if (ret >= 0) {
        avio_flush(out->pb);
        if (out->pb->error < 0) ret = out->pb->error;
    }
    const int closed = avio_closep(&out->pb);
    if (ret >= 0) ret = closed;
    if (ret < 0) {
        error = "cannot copy '" + from + "': " + reason(ret);
        return false;
    }
    return true;
}

}  // namespace mffmpg
