#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/Message.h"

namespace msg {

// A message endpoint: a queue that any thread may post to and that its owner drains.
// Registered under a name by init(), it can also be reached through sendByName().
// Lock order everywhere: the registry lock before an endpoint's own lock.
class Obj {
public:
    Obj() = default;
    virtual ~Obj();
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;

    // Names and registers the endpoint; an empty name is refused with a warning.
    virtual bool init(const std::string& name);

    // Appends a message to this endpoint's queue.
    virtual bool post(std::string text, std::string name, Payload payload = {});

    // The oldest queued message, or null when the queue is empty.
    std::unique_ptr<Message> takeNext();

    // Like takeNext(), but waits up to `timeout` for a message to arrive.
    std::unique_ptr<Message> waitNext(std::chrono::milliseconds timeout);

    // The registered name (empty before init), usable as a reply address.
    std::string nameOf() const;

    // True while messages wait in the queue.
    bool pending() const;

    // Called after every post, on the poster's thread and under the endpoint's lock, so that an
    // owner whose timer sleeps can wake it (by queueing an event to its own thread; the hook
    // must not post to this endpoint). An owner clears it before it goes.
    void setWakeHook(std::function<void()> hook);

private:
    friend int sendByName(std::string text, const std::string& target, std::string name,
                          Payload payload);

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::string name_;
    std::deque<std::unique_ptr<Message>> queue_;
    std::function<void()> wake_;
    bool registered_ = false;
};

// Posts to the earliest registered endpoint named `target`. Returns 1 when delivered, 0 when
// nobody has that name; then nothing is queued and the payload is released here.
int sendByName(std::string text, const std::string& target, std::string name, Payload payload = {});

// Status and wait requests to the main window ("MainWin"), usable from any thread.
void setStatusText(const std::string& text);  // "SET_STATUS" for status part 3
void endWaitByMessage();                      // "SET_WAIT" with payload 0
void beginWaitByMessage();                    // "SET_WAIT" with payload 1

}  // namespace msg
