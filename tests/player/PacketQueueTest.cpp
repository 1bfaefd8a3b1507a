#include <gtest/gtest.h>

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

}  // namespace
}  // namespace player
