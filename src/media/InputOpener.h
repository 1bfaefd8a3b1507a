#pragma once

#include <functional>
#include <memory>
#include <string>

extern "C" {
struct AVFormatContext;
struct AVInputFormat;
struct AVDictionary;
}

namespace media {

// Whatever keeps a custom input's I/O alive (an AVIOContext and the stream behind it).
// Released only after the demuxer context that reads through it has been closed.
class InputResource {
public:
    virtual ~InputResource() = default;
};

// Opens `name` into `*ctx` like avformat_open_input: `*ctx` may be pre-allocated with its
// interrupt callback set; on failure it is freed and set to null. Returns 0 or an AVERROR.
using InputOpenFn =
    std::function<int(AVFormatContext** ctx, const std::string& name, AVDictionary** options,
                      std::unique_ptr<InputResource>& resource)>;

// Installs the opener for ".cda" track names (the CD-track input registers itself at start-up).
void setCdaOpener(InputOpenFn opener);
bool hasCdaOpener();

// Opens an input by name: a name whose extension is exactly ".cda" goes through the registered
// CD-track opener (AVERROR(ENOENT) when none is registered) with any "cda:" prefix removed, any
// other name through FFmpeg.
int openInput(AVFormatContext** ctx, const std::string& name, const AVInputFormat* format,
              AVDictionary** options, std::unique_ptr<InputResource>& resource);

// Closes what openInput opened: the demuxer context first, then its resource.
void closeInput(AVFormatContext** ctx, std::unique_ptr<InputResource>& resource);

// RAII owner of one opened input.
class OpenedInput {
public:
    OpenedInput() = default;
    ~OpenedInput() { close(); }
    OpenedInput(const OpenedInput&) = delete;
    OpenedInput& operator=(const OpenedInput&) = delete;

    // `ctx` may be pre-allocated (interrupt callback); see openInput.
    int open(const std::string& name, AVFormatContext* preallocated = nullptr,
             const AVInputFormat* format = nullptr, AVDictionary** options = nullptr);
    void close() { closeInput(&ctx_, resource_); }
    AVFormatContext* get() const { return ctx_; }
    explicit operator bool() const { return ctx_ != nullptr; }

private:
    AVFormatContext* ctx_ = nullptr;
    std::unique_ptr<InputResource> resource_;
};

}  // namespace media
