#include "cd/CdaInput.h"

#include <cstring>

#include "cd/CDRipperImpl.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace cd {
namespace {

// About FFmpeg's own 32768-byte read buffer, but whole sectors: reads of the data then start on
// sector boundaries and go from the drive straight into FFmpeg's buffer.
constexpr int kIoBufferBytes = CDRipperImpl::kSectorsPerRequest * kRawSectorBytes;

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

unsigned le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

// Keeps the track's byte stream and the AVIOContext that serves its data chunk to FFmpeg.
class CdaInputResource : public media::InputResource {
public:
    ~CdaInputResource() override {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    CDRipperImpl stream;
    AVIOContext* io = nullptr;
    AVFormatContext* ctx = nullptr;  // the demuxer reading through io, once opened
    std::int64_t dataStart = 0;      // stream position of the first PCM byte
    std::int64_t dataEnd = 0;        // stream position after the last PCM byte
    int channels = 2;
};

// Reads exactly `size` bytes of the stream; false at its end or on an error.
bool readFully(CDRipperImpl& s, unsigned char* buffer, int size) {
    while (size > 0) {
        int n = s.read(buffer, size);
        if (n <= 0) return false;
        buffer += n;
        size -= n;
    }
    return true;
}

// Finds the chunk `tag` from the position on; its size, or -1 at the end of the stream.
std::int64_t findChunk(CDRipperImpl& s, const char* tag) {
    unsigned char head[8];
    while (readFully(s, head, 8)) {
        std::int64_t size = le32(head + 4);
        if (std::memcmp(head, tag, 4) == 0) return size;
        if (s.seek(size, 1) < 0) return -1;
    }
    return -1;
}

// Checks the RIFF "CDA_" header and its format chunk; places the stream at the data chunk.
int parseHeader(CdaInputResource& r) {
    CDRipperImpl& s = r.stream;
    unsigned char head[kStreamHeaderBytes];
    if (!readFully(s, head, kStreamHeaderBytes) || probeCdaStream(head, kStreamHeaderBytes) == 0)
        return AVERROR_INVALIDDATA;
    if (s.seek(12, 0) < 0) return AVERROR_INVALIDDATA;
    std::int64_t fmtSize = findChunk(s, "fmt ");
    if (fmtSize < 16) return AVERROR_INVALIDDATA;
    unsigned char fmt[16];
    if (!readFully(s, fmt, 16) || s.seek(fmtSize - 16, 1) < 0) return AVERROR_INVALIDDATA;
    unsigned channels = le16(fmt + 2);
    if (le16(fmt) != 1 || le32(fmt + 4) != 44100 || le16(fmt + 14) != 16 || channels < 1 ||
        channels > 8)
        return AVERROR_INVALIDDATA;
    std::int64_t dataSize = findChunk(s, "data");
    if (dataSize < 0) return AVERROR_INVALIDDATA;
    r.channels = static_cast<int>(channels);
    r.dataStart = s.position();
    std::int64_t end = s.dataSize() + kStreamHeaderBytes;
    r.dataEnd = std::min(r.dataStart + dataSize, end);
    return 0;
}

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* r = static_cast<CdaInputResource*>(opaque);
    if (r->ctx && r->ctx->interrupt_callback.callback &&
        r->ctx->interrupt_callback.callback(r->ctx->interrupt_callback.opaque))
        return AVERROR_EXIT;
    std::int64_t left = r->dataEnd - r->stream.position();
    if (left <= 0) return AVERROR_EOF;
    int n = r->stream.read(buffer, static_cast<int>(std::min<std::int64_t>(size, left)));
    if (n < 0) return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : n;
}

std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<CdaInputResource*>(opaque);
    std::int64_t size = r->dataEnd - r->dataStart;
    if (offset > (std::int64_t{1} << 40) || offset < -(std::int64_t{1} << 40))
        return AVERROR(EINVAL);
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = r->stream.position() - r->dataStart + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0 || target > size) return AVERROR(EINVAL);
    if (r->stream.seek(r->dataStart + target, 0) < 0) return AVERROR(EIO);
    return target;
}

void setMetadata(AVFormatContext* ctx, const char* key, const std::string& value) {
    if (!value.empty()) av_dict_set(&ctx->metadata, key, value.c_str(), 0);
}

}  // namespace

void registerCdInput() {
    media::setCdaOpener(openCdaInput);
}

int probeCdaStream(const unsigned char* buffer, int size) {
    return buffer && size > 32 && std::memcmp(buffer, "RIFF", 4) == 0 &&
                   std::memcmp(buffer + 8, "CDA_", 4) == 0
               ? 100
               : 0;
}

int openCdaInput(AVFormatContext** ctx, const std::string& name, AVDictionary** options,
                 std::unique_ptr<media::InputResource>& resource) {
    auto fail = [&](int error) {
        avformat_free_context(*ctx);
        *ctx = nullptr;
        return error;
    };
    auto r = std::make_unique<CdaInputResource>();
    if (r->stream.openTrack(name) != 0) return fail(AVERROR(ENOENT));
    if (int error = parseHeader(*r); error < 0) return fail(error);

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return fail(AVERROR(ENOMEM));
    r->io = avio_alloc_context(buffer, kIoBufferBytes, 0, r.get(), readPacket, nullptr, seekPacket);
    if (!r->io) {
        av_free(buffer);
        return fail(AVERROR(ENOMEM));
    }
    if (!*ctx) *ctx = avformat_alloc_context();
    if (!*ctx) return AVERROR(ENOMEM);
    (*ctx)->pb = r->io;
    (*ctx)->flags |= AVFMT_FLAG_CUSTOM_IO;
    r->ctx = *ctx;

    AVDictionary* opts = nullptr;
    if (options) av_dict_copy(&opts, *options, 0);
    av_dict_set(&opts, "sample_rate", "44100", 0);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, r->channels);
    char layoutName[64];
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    av_dict_set(&opts, "ch_layout", layoutName, 0);
    int error = avformat_open_input(ctx, name.c_str(), av_find_input_format("s16le"), &opts);
    if (options) {
        av_dict_free(options);
        *options = opts;
    } else {
        av_dict_free(&opts);
    }
    if (error < 0) return error;  // avformat_open_input has freed the context

    const TrackDetails& d = r->stream.details();
    setMetadata(*ctx, "title", d.title);
    setMetadata(*ctx, "artist", d.performer);
    setMetadata(*ctx, "album", d.albumTitle);
    setMetadata(*ctx, "track", std::to_string(r->stream.trackIndex()));
    resource = std::move(r);
    return 0;
}

}  // namespace cd
