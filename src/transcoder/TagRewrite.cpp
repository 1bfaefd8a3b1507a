#include "transcoder/TagRewrite.h"

#include "transcoder/AsfPicture.h"
#include "transcoder/CoverArt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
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

bool isAsf(const AVOutputFormat* fmt) {
    return std::strcmp(fmt->name, "asf") == 0;
}

bool isPicture(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

}  // namespace

namespace {

// What of the input goes into the output: each input stream's output index (-1: left out),
// the pictures that go back as Ogg comments or into an ASF header, and the first audio stream.
struct StreamPlan {
    std::vector<int> mapped;
    std::vector<std::string> pictureComments;
    std::vector<CoverArt> asfPictures;  // added to the finished file's header
    AVStream* firstAudio = nullptr;
};

// Adds the output's streams for the input's audio and pictures; false (with `error`) when a
// picture cannot be kept or memory runs out.
bool planStreams(const AVFormatContext* in, AVFormatContext* out, StreamPlan& plan,
                 std::string& error) {
    const AVOutputFormat* fmt = out->oformat;
    const bool ogg = isOgg(fmt);
    plan.mapped.assign(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* ist = in->streams[i];
        if (isPicture(ist)) {
            // The Ogg and ASF demuxers make a picture stream of what their muxers cannot
            // write as one: it goes back as the comment, or into the header afterwards.
            if (ogg || isAsf(fmt)) {
                const AVPacket& pic = ist->attached_pic;
                std::optional<CoverArt> cover =
                    pic.size > 0 ? inspectCover(pic.data, std::size_t(pic.size)) : std::nullopt;
                std::string comment = cover && ogg ? vorbisCommentPicture(*cover) : std::string();
                if (!cover || (ogg && comment.empty())) {
                    error = "its picture cannot be kept";
                    return false;
                }
                if (ogg) {
                    plan.pictureComments.push_back(std::move(comment));
                } else {
                    plan.asfPictures.push_back(std::move(*cover));
                }
                continue;
            }
            if (!holdsAttachedPictures(fmt)) {
                error = "its picture cannot be kept";
                return false;
            }
        } else if (ist->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;  // the outputs hold audio and pictures only
        }
        AVStream* ost = avformat_new_stream(out, nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        if (!plan.firstAudio && ost->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            plan.firstAudio = ost;
        }
        plan.mapped[i] = ost->index;
    }
    return true;
}

// The input's tags with `tags` over them, where the output's format keeps them.
void placeTags(AVFormatContext* out, const StreamPlan& plan, const TagList& tags) {
    const bool ogg = isOgg(out->oformat);
    // Ogg writes a stream's comments only; everything else goes with the file.
    AVDictionary** target = ogg ? &plan.firstAudio->metadata : &out->metadata;
    if (ogg) {
        av_dict_copy(target, out->metadata, AV_DICT_DONT_OVERWRITE);
        av_dict_free(&out->metadata);
        for (const std::string& comment : plan.pictureComments)
            av_dict_set(target, "METADATA_BLOCK_PICTURE", comment.c_str(), AV_DICT_MULTIKEY);
    }
    for (const auto& [name, value] : tags) av_dict_set(target, name.c_str(), value.c_str(), 0);
}

// Copies the mapped streams' packets and finishes the file; the first error, or 0.
int copyPackets(AVFormatContext* in, AVFormatContext* out, const std::vector<int>& mapped) {
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    int ret = packet ? 0 : AVERROR(ENOMEM);
    while (ret >= 0) {
        ret = av_read_frame(in, packet.get());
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
            ret = av_interleaved_write_frame(out, packet.get());
        }
        av_packet_unref(packet.get());
    }
    const int trailer = av_write_trailer(out);
    if (ret >= 0) ret = trailer;
    if (ret >= 0) {
        avio_flush(out->pb);
        if (out->pb->error < 0) ret = out->pb->error;
    }
    const int closed = avio_closep(&out->pb);
    if (ret >= 0) ret = closed;
    return ret;
}

}  // namespace

bool copyWithTags(const std::string& from, const std::string& to, const TagList& tags,
                  std::string& error, const std::string& named) {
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
    const AVOutputFormat* chosen =
        named.empty() ? nullptr : av_guess_format(nullptr, named.c_str(), nullptr);
    if (int ret = avformat_alloc_output_context2(&rawOut, chosen, nullptr, to.c_str()); ret < 0) {
        error = "no container for '" + to + "': " + reason(ret);
        return false;
    }
    std::unique_ptr<AVFormatContext, OutputFree> out(rawOut);
    // AIFF keeps its tags other than the title, author and comment in an ID3 chunk.
    if (std::strcmp(out->oformat->name, "aiff") == 0) {
        av_opt_set_int(out->priv_data, "write_id3v2", 1, 0);
    }
    av_dict_copy(&out->metadata, in->metadata, 0);

    StreamPlan plan;
    if (!planStreams(in.get(), out.get(), plan, error)) return false;
    if (!plan.firstAudio) {
        error = "'" + from + "' holds no audio";
        return false;
    }
    placeTags(out.get(), plan, tags);

    if (int ret = avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE); ret < 0) {
        error = "cannot write '" + to + "': " + reason(ret);
        return false;
    }
    if (int ret = avformat_write_header(out.get(), nullptr); ret < 0) {
        error = "cannot write '" + to + "': " + reason(ret);
        return false;
    }
    if (int ret = copyPackets(in.get(), out.get(), plan.mapped); ret < 0) {
        error = "cannot copy '" + from + "': " + reason(ret);
        return false;
    }
    for (const CoverArt& cover : plan.asfPictures) {
        if (addAsfPictureToFile(to, cover) != 1) {
            error = "its picture could not be kept";
            return false;
        }
    }
    return true;
}

}  // namespace mffmpg
