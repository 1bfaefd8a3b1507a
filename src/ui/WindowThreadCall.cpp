#include "ui/WindowThreadCall.h"

#include <algorithm>

namespace ui {

void WaitedAnswer::settle(bool value) {
    {
        std::lock_guard guard(lock_);
        if (answered_) return;
        answered_ = true;
        answer_ = value;
    }
    answeredCv_.notify_all();
}

bool WaitedAnswer::answered() const {
    std::lock_guard guard(lock_);
    return answered_;
}

bool WaitedAnswer::wait() {
    std::unique_lock guard(lock_);
    answeredCv_.wait(guard, [&] { return answered_; });
    return answer_;
}

bool WindowThreadCall::callAndWait(const std::shared_ptr<WaitedAnswer>& answer,
                                   std::function<void()> start) {
    {
        std::lock_guard guard(lock_);
        if (closing_) return false;
        open_.push_back(answer);
        ++waiting_;
    }
    QMetaObject::invokeMethod(
        context_,
        [answer, start = std::move(start)] {
            if (!answer->answered()) start();  // else cancelled before it could run
        },
        Qt::QueuedConnection);
    const bool result = answer->wait();
    // close() waits for this: once it has answered, the caller may be destroyed.
    std::lock_guard guard(lock_);
    std::erase(open_, answer);
    --waiting_;
    left_.notify_all();
    return result;
}

std::vector<std::shared_ptr<WaitedAnswer>> WindowThreadCall::cancelPending() {
    std::vector<std::shared_ptr<WaitedAnswer>> pending;
    {
        std::lock_guard guard(lock_);
        pending.swap(open_);
    }
    for (const auto& answer : pending) answer->settle(false);
    return pending;
}

std::vector<std::shared_ptr<WaitedAnswer>> WindowThreadCall::close() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    std::vector<std::shared_ptr<WaitedAnswer>> pending = cancelPending();
    // The workers just answered only leave callAndWait: a short wait, never for a person.
    std::unique_lock guard(lock_);
    left_.wait(guard, [&] { return waiting_ == 0; });
    return pending;
}

std::vector<std::shared_ptr<WaitedAnswer>> WindowThreadCall::open() const {
    std::lock_guard guard(lock_);
    return open_;
}

void WindowThreadCall::forget(const std::shared_ptr<WaitedAnswer>& answer) {
    std::lock_guard guard(lock_);
    std::erase(open_, answer);
}

}  // namespace ui
