#include "player/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace player {

void PacketDeleter::operator()(AVPacket* p) const {
    av_packet_free(&p);
}

bool PacketQueue::put(AVPacket* packet) {
    PacketPtr own(av_packet_alloc());
    if (!own) return false;
    av_packet_move_ref(own.get(), packet);
    if (!own->buf && own->data) {
        // Data the demuxer still owns must be copied before the queue keeps it.
        if (av_packet_make_refcounted(own.get()) < 0) return false;
    }
    {
        std::lock_guard guard(lock_);
        bytes_ += own->size;
        entries_.push_back(Entry{std::move(own)});
    }
    changed_.notify_all();
    return true;
}

void PacketQueue::putFlush() {
    {
        std::lock_guard guard(lock_);
        entries_.push_back(Entry{});
    }
    changed_.notify_all();
}

PacketQueue::Take PacketQueue::take(PacketPtr& out) {
    std::unique_lock guard(lock_);
    for (;;) {
        if (abort_) return Take::Aborted;
        if (!entries_.empty()) {
            Entry e = std::move(entries_.front());
            entries_.pop_front();
            if (!e.packet) return Take::Flush;
            bytes_ -= e.packet->size;
            out = std::move(e.packet);
            const bool room = roomMark_ >= 0 && bytes_ <= roomMark_;
            guard.unlock();
            if (room) changed_.notify_all();
            return Take::Packet;
        }
        if (endOfInput_) {
            drained_ = true;
            guard.unlock();
            changed_.notify_all();
            return Take::NoPacket;
        }
        changed_.wait(guard);
    }
}

void PacketQueue::clearLocked() {
    entries_.clear();
    bytes_ = 0;
}

void PacketQueue::flush() {
    std::lock_guard guard(lock_);
    clearLocked();
}

void PacketQueue::restart() {
    std::lock_guard guard(lock_);
    clearLocked();
    endOfInput_ = false;
    drained_ = false;
}

void PacketQueue::abort() {
    {
        std::lock_guard guard(lock_);
        abort_ = true;
    }
    changed_.notify_all();
}

void PacketQueue::setEndOfInput() {
    {
        std::lock_guard guard(lock_);
        endOfInput_ = true;
    }
    changed_.notify_all();
}

bool PacketQueue::drained() const {
    std::lock_guard guard(lock_);
    return drained_;
}

bool PacketQueue::waitDrained(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [this] { return drained_ || abort_; }) && drained_;
}

void PacketQueue::waitForRoom(int bytes, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    roomMark_ = bytes;
    changed_.wait_for(guard, timeout, [&] { return bytes_ <= bytes || abort_ || woken_; });
    roomMark_ = -1;
    woken_ = false;
}

void PacketQueue::wake() {
    {
        std::lock_guard guard(lock_);
        woken_ = true;
    }
    changed_.notify_all();
}

int PacketQueue::byteSize() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

int PacketQueue::count() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(entries_.size());
}

}  // namespace player
