// Covers in audio outputs: the given cover (a disc's) or the input's own attached picture,
// kept the way each container keeps pictures.
#include <cstring>

#include "transcoder/AsfPicture.h"
#include "transcoder/detail/Engine.h"

namespace mffmpg::detail {
namespace {

enum class Holder { None, PictureStream, Comment, FinishedFile };

Holder holderOf(const AVOutputFormat* fmt) {
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (std::strcmp(fmt->name, name) == 0) return true;
        return false;
    };
    // Their muxers write an attached picture stream as ID3 APIC or a FLAC PICTURE block.
    if (is({"mp3", "aiff", "flac"})) return Holder::PictureStream;
    // The Ogg muxer writes no pictures, but it writes any comment it is given.
    if (is({"ogg", "oga", "opus"})) return Holder::Comment;
    // The ASF muxer would write a picture as a video stream; WM/Picture is added afterwards.
    if (is({"asf"})) return Holder::FinishedFile;
    return Holder::None;
}

// The input's own picture: its front cover, else its first attached picture.
const AVPacket* inputPicture(const std::vector<InputStream>& ist) {
    const AVPacket* first = nullptr;
    for (const InputStream& s : ist) {
        if (!(s.st->disposition & AV_DISPOSITION_ATTACHED_PIC) || s.st->attached_pic.size <= 0)
            continue;
        const AVDictionaryEntry* kind = av_dict_get(s.st->metadata, "comment", nullptr, 0);
        if (kind && std::strcmp(kind->value, "Cover (front)") == 0) return &s.st->attached_pic;
        if (!first) first = &s.st->attached_pic;
    }
    return first;
}

}  // namespace

int Engine::addCover(OutputFile& out, const std::string& path) {
    AVFormatContext* oc = out.ctx;
    const Holder holder = holderOf(oc->oformat);
    if (holder == Holder::None) return 0;
    std::optional<CoverArt> cover;
    if (!opt.coverPicture.empty()) {
        cover = inspectCover(opt.coverPicture);
    } else if (const AVPacket* picture = inputPicture(ist)) {
        cover = inspectCover(picture->data, std::size_t(picture->size));
    }
    if (!cover) return 0;
    switch (holder) {
        case Holder::PictureStream: {
            AVStream* st = avformat_new_stream(oc, nullptr);
            if (!st) return AVERROR(ENOMEM);
            st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
            st->codecpar->codec_id = cover->png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
            st->codecpar->width = cover->width;
            st->codecpar->height = cover->height;
            st->disposition = AV_DISPOSITION_ATTACHED_PIC;
            st->time_base = AVRational{1, 90000};
            // The muxers take the picture type from this text.
            av_dict_set(&st->metadata, "comment", "Cover (front)", 0);
            out.coverStream = st->index;
            out.cover = std::move(cover->data);
            break;
        }
        case Holder::Comment: {
            const std::string value = vorbisCommentPicture(*cover);
            if (value.empty()) return AVERROR(ENOMEM);
            av_dict_set(&oc->metadata, "METADATA_BLOCK_PICTURE", value.c_str(), 0);
            break;
        }
        case Holder::FinishedFile:
            if (!path.empty()) finishedCovers.emplace_back(path, std::move(*cover));
            break;
        case Holder::None:
            break;
    }
    return 0;
}

int Engine::writeCoverPictures() {
    for (auto& out : outputs) {
        if (out->coverStream < 0) continue;
        PacketPtr pkt(av_packet_alloc());
        if (!pkt || av_new_packet(pkt.get(), int(out->cover.size())) < 0) return AVERROR(ENOMEM);
        std::memcpy(pkt->data, out->cover.data(), out->cover.size());
        pkt->stream_index = out->coverStream;
        pkt->flags |= AV_PKT_FLAG_KEY;
        pkt->pts = pkt->dts = 0;
        out->cover = {};
        if (int ret = av_interleaved_write_frame(out->ctx, pkt.get()); ret < 0) {
            writeFailed(ret);
            return ret;
        }
    }
    return 0;
}

int Engine::addFinishedCovers() {
    const auto covers = std::move(finishedCovers);
    finishedCovers.clear();
    for (const auto& [path, cover] : covers) {
        if (addAsfPictureToFile(path, cover) < 0) {
            record("Error while writing the output file: the cover could not be added\n");
            return -1;
        }
    }
    return 0;
}

}  // namespace mffmpg::detail
