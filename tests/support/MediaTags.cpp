#include "support/MediaTags.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace testing_support {

std::map<std::string, std::string> tagsOf(const std::string& path) {
    std::map<std::string, std::string> tags;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return tags;
    avformat_find_stream_info(ctx, nullptr);
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) tags[e->key] = e->value;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        e = nullptr;
        while ((e = av_dict_get(ctx->streams[i]->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            tags.emplace(e->key, e->value);
    }
    avformat_close_input(&ctx);
    return tags;
}

}  // namespace testing_support
