#include "transcoder/CoverArt.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "media/CodecLock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/base64.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace mffmpg {
namespace {

constexpr std::uint32_t kFrontCover = 3;
constexpr std::size_t kMaxFlacBlock = (std::size_t(1) << 24) - 1;
// A cover larger than this many pixels, or whose decoded picture needs more than this many
// bytes, is not decoded: a file of a few bytes can claim a picture of gigabytes.
constexpr std::int64_t kMaxPixels = 8192LL * 8192LL;
constexpr int kMaxPictureBytes = 128 << 20;

struct ContextFree {
    void operator()(AVCodecContext* c) const {
        std::lock_guard guard(media::codecLock());
        avcodec_free_context(&c);
    }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

std::size_t pictureBlockSize(std::size_t mimeLength, std::size_t dataSize) {
    return 8 * 4 + mimeLength + dataSize;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// The decoder asks for the picture's memory once it knows its size and format: refused here
// before it is allocated.
int boundedBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
    const int bytes =
        av_image_get_buffer_size(AVPixelFormat(frame->format), frame->width, frame->height, 1);
    if (bytes < 0 || bytes > kMaxPictureBytes) return AVERROR(ENOMEM);
    return avcodec_default_get_buffer2(ctx, frame, flags);
}

// Decodes the picture once; false when the decoder refuses it.
bool decode(AVCodecID id, const std::uint8_t* data, std::size_t size, CoverArt& cover) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, ContextFree> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!ctx || !pkt || !frame || size > std::size_t(INT32_MAX)) return false;
    ctx->thread_count = 1;
    ctx->max_pixels = kMaxPixels;
    ctx->get_buffer2 = boundedBuffer;
    ctx->err_recognition = AV_EF_EXPLODE;
    {
        std::lock_guard guard(media::codecLock());
        if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
    }
    if (av_new_packet(pkt.get(), int(size)) < 0) return false;
    std::memcpy(pkt->data, data, size);
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0) return false;
    avcodec_send_packet(ctx.get(), nullptr);
    if (avcodec_receive_frame(ctx.get(), frame.get()) < 0) return false;
    if (frame->width <= 0 || frame->height <= 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        return false;
    cover.width = frame->width;
    cover.height = frame->height;
    if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format)))
        cover.depth = av_get_bits_per_pixel(desc);
    return true;
}

}  // namespace

std::optional<CoverArt> inspectCover(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 8) return std::nullopt;
    CoverArt cover;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        id = AV_CODEC_ID_MJPEG;
        cover.mime = "image/jpeg";
    } else if (std::memcmp(data, kPng, sizeof kPng) == 0) {
        id = AV_CODEC_ID_PNG;
        cover.mime = "image/png";
        cover.png = true;
    } else {
        return std::nullopt;
    }
    if (pictureBlockSize(cover.mime.size(), size) > kMaxFlacBlock) return std::nullopt;
    if (!decode(id, data, size, cover)) return std::nullopt;
    cover.data.assign(data, data + size);
    return cover;
}

std::vector<std::uint8_t> flacPictureBlock(const CoverArt& cover) {
    std::vector<std::uint8_t> out;
    out.reserve(pictureBlockSize(cover.mime.size(), cover.data.size()));
    put32(out, kFrontCover);
    put32(out, std::uint32_t(cover.mime.size()));
    out.insert(out.end(), cover.mime.begin(), cover.mime.end());
    put32(out, 0);  // description
    put32(out, std::uint32_t(cover.width));
    put32(out, std::uint32_t(cover.height));
    put32(out, std::uint32_t(cover.depth));
    put32(out, 0);  // colours: not an indexed picture's palette count
    put32(out, std::uint32_t(cover.data.size()));
    out.insert(out.end(), cover.data.begin(), cover.data.end());
    return out;
}

std::string vorbisCommentPicture(const CoverArt& cover) {
    const std::vector<std::uint8_t> block = flacPictureBlock(cover);
    std::string text(AV_BASE64_SIZE(block.size()), '\0');
    if (!av_base64_encode(text.data(), int(text.size()), block.data(), int(block.size())))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace mffmpg
