#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

extern "C" {
struct AVPacket;
}

namespace player {

struct PacketDeleter {
    void operator()(AVPacket* p) const;
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Compressed packets between the read thread and the audio callback, with the marks that tell
// the end of the input apart from a momentarily empty queue.
class PacketQueue {
public:
    enum class Take { Aborted, Packet, Flush, NoPacket };

    PacketQueue() = default;
    ~PacketQueue() { flush(); }
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Takes over the packet's data (moved, so a reference-counted buffer is not copied).
    bool put(AVPacket* packet);
    // Queues the marker that tells the decoder to drop its state after a seek.
    void putFlush();

    // Waits for a packet. NoPacket: the input has ended and nothing is left (marks drained).
    Take take(PacketPtr& out);

    // Drops every held packet; the marks stay.
    void flush();
    // Drops every held packet and clears the end marks: after a seek the input goes on.
    void restart();
    // Wakes every waiting reader for good.
    void abort();

    void setEndOfInput();
    bool drained() const;
    // Waits until a reader has found the ended queue empty, or the timeout passes.
    bool waitDrained(std::chrono::milliseconds timeout);

    // Waits until the queue holds at most `bytes`, it is aborted or woken, or the timeout passes.
    void waitForRoom(int bytes, std::chrono::milliseconds timeout);
    // Ends a waitForRoom() at once (the reader has something else to do).
    void wake();

    int byteSize() const;
    int count() const;

private:
    struct Entry {
        PacketPtr packet;  // null for the flush marker
    };
    void clearLocked();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;
    int bytes_ = 0;
    bool abort_ = false;
    bool endOfInput_ = false;
    bool drained_ = false;
    int roomMark_ = -1;  // what a waiting reader waits for, -1 when none waits
    bool woken_ = false;
};

}  // namespace player
