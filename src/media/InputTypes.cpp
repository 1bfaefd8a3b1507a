#include "media/InputTypes.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {
namespace {

// The extension list of the muxer whose short name is exactly `name`, or null.
const char* muxerExtensions(const char* name) {
    void* it = nullptr;
    while (const AVOutputFormat* out = av_muxer_iterate(&it)) {
        if (std::strcmp(out->name, name) == 0) return out->extensions;
    }
    return nullptr;
}

InputTypes build() {
    InputTypes types;
    void* it = nullptr;
    while (const AVInputFormat* in = av_demuxer_iterate(&it)) {
        // GIF pictures are never media input.
        if (std::strcmp(in->name, "gif") == 0) continue;
        std::string extensions = in->extensions ? in->extensions : "";
        if (extensions.empty()) {
            if (const char* fromMuxer = muxerExtensions(in->name)) extensions = fromMuxer;
        }
        if (extensions.empty() && std::strchr(in->name, ',')) extensions = in->name;
        if (extensions.empty()) continue;
        const char* longName = in->long_name && *in->long_name ? in->long_name : in->name;
        types.descriptions.emplace_back(longName);
        types.extensions.push_back(std::move(extensions));
    }
    return types;
}

}  // namespace

const InputTypes& libraryInputTypes() {
    static const InputTypes types = build();
    return types;
}

}  // namespace media
