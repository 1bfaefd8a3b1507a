/*
 * A process-wide wait flag, kept atomic so any thread may read it.
 */
#include "core/BusyFlag.h"

#include <atomic>

namespace core {
namespace {

std::atomic<bool> busy{true};

}  // namespace

bool isBusy() {
    return busy.load();
}

void setBusy(bool value) {
    busy.store(value);
}

}  // namespace core
