#include "transcoder/MediaLibrary.h"

extern "C" {
#include <libavutil/log.h>
}

namespace mffmpg {

bool initMediaLibrary() {
    // Formats, codecs and protocols register themselves; only the log level is ours to set.
    av_log_set_level(AV_LOG_QUIET);
    return true;
}

const InputTypes& supportedInputTypes() {
    return media::libraryInputTypes();
}

}  // namespace mffmpg
