/*
 * Message endpoints, and a process-wide registry of named ones. Senders either post to an endpoint
 * directly or look it up by name through the registry. Each post queues a record under the
 * endpoint's lock, calls its wake hook, then signals any waiter. The owner drains the queue with
 * takeNext or waitNext. Whenever both locks are held, the registry lock is taken first.
 */
#include "core/Obj.h"

#include <algorithm>
#include <vector>

#include "core/Diagnostics.h"
#include "core/MessageNames.h"

namespace msg {
namespace {

// The registered endpoints, searched in registration order by sendByName.
struct Registry {
    std::mutex lock;
    std::vector<Obj*> endpoints;  // registration order
};

Registry& registry() {
    // Built on first use, so any static endpoint can register whatever the start-up order.
    static Registry r;
    return r;
}

}  // namespace

Obj::~Obj() {
    // Leave the registry first, so no sender can reach a queue being torn down.
    if (registered_) {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        auto it = std::find(r.endpoints.begin(), r.endpoints.end(), this);
        if (it != r.endpoints.end()) r.endpoints.erase(it);
    }
    // The queue's records (and their owned payloads) go with the member.
}

bool Obj::init(const std::string& name) {
    if (name.empty()) {
        // The endpoint stays unnamed and unregistered.
        core::warning("msg::Obj::init", __LINE__, "name are empty");
        return false;
    }
    {
        std::lock_guard guard(lock_);
        name_ = name;
    }
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // A second init only renames: a second registry entry would outlive the endpoint.
    if (!registered_) r.endpoints.push_back(this);
    registered_ = true;
    return true;
}

bool Obj::post(std::string text, std::string name, Payload payload) {
    auto record =
        std::make_unique<Message>(Message{std::move(text), std::move(name), std::move(payload)});
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(record));
        // The hook runs under the lock, so it sees each post in queue order.
        if (wake_) wake_();
    }
    // Signalled after the lock is released, so a woken waiter can take the lock at once.
    arrived_.notify_all();
    return true;
}

bool Obj::pending() const {
    std::lock_guard guard(lock_);
    return !queue_.empty();
}

void Obj::setWakeHook(std::function<void()> hook) {
    std::lock_guard guard(lock_);
    wake_ = std::move(hook);
}

std::unique_ptr<Message> Obj::takeNext() {
    std::lock_guard guard(lock_);
    if (queue_.empty()) return nullptr;
    auto record = std::move(queue_.front());
    queue_.pop_front();
    return record;
}

std::unique_ptr<Message> Obj::waitNext(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    // The predicate guards against spurious wake-ups. When the timeout passes with the queue still
    // empty, the result is null.
    if (!arrived_.wait_for(guard, timeout, [this] { return !queue_.empty(); })) return nullptr;
    auto record = std::move(queue_.front());
    queue_.pop_front();
    return record;
}

std::string Obj::nameOf() const {
    std::lock_guard guard(lock_);
    return name_;
}

int sendByName(std::string text, const std::string& target, std::string name, Payload payload) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (Obj* endpoint : r.endpoints) {
        bool match;
        {
            // The name is compared under the endpoint's lock, because init writes it under that
            // lock.
            std::lock_guard endpointGuard(endpoint->lock_);
            match = endpoint->name_ == target;
        }
        if (match) {
            // post takes the endpoint's lock itself. The registry lock stays held, so the endpoint
            // cannot unregister in the meantime.
            endpoint->post(std::move(text), std::move(name), std::move(payload));
            return 1;
        }
    }
    // The unsent payload is released when its parameter goes out of scope.
    return 0;
}

void setStatusText(const std::string& text) {
    // The text names status part 3; the status text itself travels as an owned string.
    sendByName("3", msg::endpoints::MainWin, msg::names::SET_STATUS,
               Payload::make<std::string>(text));
}

void endWaitByMessage() {
    sendByName("", msg::endpoints::MainWin, msg::names::SET_WAIT, Payload::word(0));
}

void beginWaitByMessage() {
    sendByName("", msg::endpoints::MainWin, msg::names::SET_WAIT, Payload::word(1));
}

}  // namespace msg
