#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ui {

// One worker's wait for a yes/no answer that the window thread gives, now or later.
class WaitedAnswer {
public:
    virtual ~WaitedAnswer() = default;
    // The first answer counts; later ones are ignored.
    void settle(bool value);
    bool answered() const;
    // Blocks until an answer is given and returns it.
    bool wait();

private:
    mutable std::mutex lock_;
    std::condition_variable answeredCv_;
    bool answered_ = false;
    bool answer_ = false;
};

// Runs a function on the window thread for a worker that waits for its answer, with cancel:
// a stopped job or the program going away answers every waiting worker with false.
class WindowThreadCall {
public:
    // `context`: an object living on the window thread, which runs the functions.
    explicit WindowThreadCall(QObject* context) : context_(context) {}
    ~WindowThreadCall() { close(); }
    WindowThreadCall(const WindowThreadCall&) = delete;
    WindowThreadCall& operator=(const WindowThreadCall&) = delete;

    // From a worker: has `start` run on the window thread, unless `answer` is settled by then,
    // and waits for the answer that `start` or a cancel gives. False at once after close().
    bool callAndWait(const std::shared_ptr<WaitedAnswer>& answer, std::function<void()> start);

    // Answers every open wait with false and hands them back (whatever shows them can go).
    std::vector<std::shared_ptr<WaitedAnswer>> cancelPending();
    // The same, and later calls are refused; returns once every worker has left callAndWait.
    std::vector<std::shared_ptr<WaitedAnswer>> close();
    // The waits not yet answered or forgotten.
    std::vector<std::shared_ptr<WaitedAnswer>> open() const;
    // Drops an answered wait from the open ones.
    void forget(const std::shared_ptr<WaitedAnswer>& answer);

private:
    QObject* context_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<WaitedAnswer>> open_;
    int waiting_ = 0;  // workers inside callAndWait
    std::condition_variable left_;
    bool closing_ = false;
};

}  // namespace ui
