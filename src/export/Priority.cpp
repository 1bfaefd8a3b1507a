#include "export/Priority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cctype>

namespace exporter {

const std::vector<std::string>& priorityNames() {
    static const std::vector<std::string> names{"Very low", "Low", "Medium", "High"};
    return names;
}

int priorityIndexOf(const std::string& stored) {
    if (stored.empty()) return kHigh;
    // The list finds its entries by prefix, ignoring case.
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = lower(stored);
    const auto& names = priorityNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (lower(names[i]).starts_with(wanted)) return static_cast<int>(i);
    }
    return kHigh;
}

int workerCount(int priority, std::size_t items) {
    static constexpr int kWorkers[] = {1, 1, 2, 4};
    int wanted = kWorkers[std::clamp(priority, 0, 3)];
    if (items < static_cast<std::size_t>(wanted)) wanted = static_cast<int>(items);
    return std::max(wanted, 1);
}

int engineThreadCount(int priority) {
    return std::max(priority, 1);
}

bool applyThreadPriority(int priority) {
    sched_param param{};
    int policy = priority == kVeryLow ? SCHED_IDLE : SCHED_OTHER;
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

}  // namespace exporter
