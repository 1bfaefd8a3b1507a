#include "transcoder/CMyFFMpegImpl.h"

#include <chrono>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include "core/MessageNames.h"
}

namespace mffmpg {
namespace {

int nextInstanceNumber() {
    static std::mutex lock;
    static int counter = 0;
    std::lock_guard guard(lock);
    return ++counter;
}

}  // namespace

CMyFFMpegImpl::CMyFFMpegImpl(int instance)
    : instance_(instance == -1 ? nextInstanceNumber() : instance),
      passLogBase_("ffmpeg2pass" + std::to_string(instance_)) {
    endpoint_.init(std::to_string(instance_));
    SetPassLogBase(passLogBase_);
    SetStopCallback([] { return stopRequested(); });
    av_log_set_level(AV_LOG_PANIC);
}

CMyFFMpegImpl::~CMyFFMpegImpl() = default;

void CMyFFMpegImpl::ReportProgress(double bytes) {
    const std::int64_t total = InputSizeTotal();
    // An unknown size gives no steps rather than a division by zero.
    if (total <= 0) return;
    progress_ += 100.0 / double(total) * (bytes != 0 ? bytes : 1.0);
    if (progress_ > 1.0) {
        progress_ = 0.0;
        msg::sendByName("", msg::endpoints::DialogExport, msg::names::SET_FILE_PROGRESS,
                        msg::Payload::make<int>(instance_));
    }
}

bool CMyFFMpegImpl::AskOverwrite(const std::string& path) {
    // With nobody to ask, no answer would ever come: the file is not overwritten.
    if (msg::sendByName(EndpointName(), msg::endpoints::DialogExport, msg::names::OVERWRITE_FILE,
                        msg::Payload::make<std::string>(path)) == 0)
        return false;
    // A stopped job must not hang on an unanswered question: stopping means "do not overwrite".
    while (true) {
        if (auto answer = endpoint_.waitNext(std::chrono::milliseconds(50))) {
            const int* yes = answer->payload.get<int>();
            if (!yes && !answer->payload.owned()) return answer->payload.value() != 0;
            return yes && *yes != 0;
        }
        if (StopRequested()) return false;
    }
}

}  // namespace mffmpg
