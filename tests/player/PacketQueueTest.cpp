#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "player/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace player {
namespace {

void putBytes(PacketQueue& q, int size) {
    PacketPtr p(av_packet_alloc());
    ASSERT_EQ(av_new_packet(p.get(), size), 0);
    ASSERT_TRUE(q.put(p.get()));
}

TEST(PacketQueue, KeepsOrderCountsBytesAndMarksTheEnd) {
    PacketQueue q;
    putBytes(q, 100);
    q.putFlush();
    putBytes(q, 50);
    EXPECT_EQ(q.byteSize(), 150);
    q.setEndOfInput();

    PacketPtr p;
    ASSERT_EQ(q.take(p), PacketQueue::Take::Packet);
    EXPECT_EQ(p->size, 100);
    EXPECT_EQ(q.take(p), PacketQueue::Take::Flush);
    ASSERT_EQ(q.take(p), PacketQueue::Take::Packet);
    EXPECT_EQ(p->size, 50);
    EXPECT_FALSE(q.drained());
    EXPECT_EQ(q.take(p), PacketQueue::Take::NoPacket);
    EXPECT_TRUE(q.drained());
    EXPECT_EQ(q.byteSize(), 0);

    // After a seek the input goes on: the marks are cleared with the packets.
    putBytes(q, 10);
    q.restart();
    EXPECT_FALSE(q.drained());
    EXPECT_EQ(q.count(), 0);
}

TEST(PacketQueue, AbortWakesAWaitingReader) {
    PacketQueue q;
    PacketQueue::Take result = PacketQueue::Take::Packet;
    std::thread reader([&] {
        PacketPtr p;
        result = q.take(p);
    });
    q.abort();
    reader.join();
    EXPECT_EQ(result, PacketQueue::Take::Aborted);
}

TEST(PacketQueue, ReaderWaitsForThePacketItIsGiven) {
    PacketQueue q;
    int size = 0;
    std::thread reader([&] {
        PacketPtr p;
        if (q.take(p) == PacketQueue::Take::Packet) size = p->size;
    });
    putBytes(q, 42);
    reader.join();
    EXPECT_EQ(size, 42);
}

// The read thread sleeps while the queue is full: a take that makes room below its mark, a
// wake (seek, pause, close) or an abort ends the wait at once, long before its time-out.
TEST(PacketQueue, AWriterWaitingForRoomWakesOnEvents) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::function<void(PacketQueue&)> event;
    };
    const Case cases[] = {
        {"a take below the mark",
         [](PacketQueue& q) {
             PacketPtr p;
             q.take(p);
         }},
        {"a wake", [](PacketQueue& q) { q.wake(); }},
        {"an abort", [](PacketQueue& q) { q.abort(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketQueue q;
        putBytes(q, 100);
        putBytes(q, 100);
        std::atomic<bool> waiting{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] {
            waiting = true;
            q.waitForRoom(150, 60s);
        });
        while (!waiting) std::this_thread::yield();
        std::this_thread::sleep_for(20ms);  // let it reach its wait (a late event still ends it)
        c.event(q);
        writer.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    }

    // A take that leaves the queue above the mark lets it sleep on; with room it returns at once.
    PacketQueue q;
    putBytes(q, 100);
    putBytes(q, 100);
    putBytes(q, 100);
    PacketPtr p;
    q.take(p);
    const auto start = std::chrono::steady_clock::now();
    q.waitForRoom(150, 50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    q.take(p);
    q.waitForRoom(150, 60s);
}

}  // namespace
}  // namespace player
