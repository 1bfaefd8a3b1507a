#pragma once

#include <atomic>
#include <thread>

namespace core {

// Base of every worker object: override run(), then start() and join().
// The owner must join() before the object is destroyed; the destructor joins as a last resort.
class Thread {
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts run() on a new thread; false when it is already running.
    bool start();
    // Waits for run() to return; harmless when not started.
    void join();
    bool isRunning() const { return running_.load(); }

protected:
    virtual void run() = 0;

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace core
