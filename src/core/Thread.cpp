#include "core/Thread.h"

namespace core {

Thread::~Thread() {
    // A derived run() may already be gone here; owners join in their own destructors.
    if (thread_.joinable()) thread_.join();
}

bool Thread::start() {
    if (running_.load() || thread_.joinable()) {
        if (running_.load()) return false;
        thread_.join();  // a finished run that nobody joined yet
    }
    running_ = true;
    thread_ = std::thread([this] {
        run();
        running_ = false;
    });
    return true;
}

void Thread::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace core
