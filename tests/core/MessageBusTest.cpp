#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/Obj.h"

namespace {

// Counts its own destructions, so a test can see a payload released exactly once.
struct Tracked {
    explicit Tracked(std::atomic<int>& d) : destroyed(d) {}
    ~Tracked() { ++destroyed; }
    std::atomic<int>& destroyed;
};

TEST(MessageBus, InitRefusesEmptyNameAndWarns) {
    msg::Obj endpoint;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(endpoint.init(""));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("WARNING:msg::Obj::init::", 0), 0u) << out;
    EXPECT_NE(out.find(": name are empty\n"), std::string::npos) << out;
    EXPECT_EQ(msg::sendByName("x", "", "PING"), 0);
}

TEST(MessageBus, EarliestRegisteredEndpointWins) {
    msg::Obj first, second;
    ASSERT_TRUE(first.init("TwinName"));
    ASSERT_TRUE(second.init("TwinName"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(msg::sendByName("t", "TwinName", "PING"), 1);
    int count = 0;
    while (auto m = first.takeNext()) {
        EXPECT_EQ(m->name, "PING");
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(second.takeNext(), nullptr);
}

TEST(MessageBus, SendToDestroyedOrUnknownEndpointReleasesPayload) {
    std::atomic<int> destroyed{0};
    {
        auto endpoint = std::make_unique<msg::Obj>();
        ASSERT_TRUE(endpoint->init("ShortLived"));
        endpoint.reset();
    }
    EXPECT_EQ(msg::sendByName("", "ShortLived", "PING", msg::Payload::make<Tracked>(destroyed)), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(msg::sendByName("", "NobodyHere", "PING", msg::Payload::make<Tracked>(destroyed)), 0);
    EXPECT_EQ(destroyed, 2);
}

TEST(MessageBus, SecondInitRenamesWithoutRegisteringTwice) {
    {
        msg::Obj endpoint;
        ASSERT_TRUE(endpoint.init("FirstName"));
        ASSERT_TRUE(endpoint.init("SecondName"));
        EXPECT_EQ(endpoint.nameOf(), "SecondName");
        EXPECT_EQ(msg::sendByName("", "FirstName", "PING"), 0);
        EXPECT_EQ(msg::sendByName("", "SecondName", "PING"), 1);
    }
    // A stale registry entry would be reached here (and ASan would report it).
    EXPECT_EQ(msg::sendByName("", "SecondName", "PING"), 0);
}

TEST(MessageBus, PayloadReleasedOnceByLastOwner) {
    std::atomic<int> destroyed{0};
    {
        msg::Obj endpoint;
        ASSERT_TRUE(endpoint.init("Owner"));
        msg::sendByName("", "Owner", "A", msg::Payload::make<Tracked>(destroyed));
        msg::sendByName("", "Owner", "B", msg::Payload::make<Tracked>(destroyed));
        auto taken = endpoint.takeNext();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->payload.ownsPayload(), 1);
        EXPECT_NE(taken->payload.get<Tracked>(), nullptr);
        taken.reset();
        EXPECT_EQ(destroyed, 1);
        // "B" is still queued: the endpoint's destruction releases it.
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(MessageBus, CoverBytesCountIsTheOwnsField) {
    msg::Obj endpoint;
    ASSERT_TRUE(endpoint.init("TabAudioCDTest"));
    std::vector<unsigned char> picture{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    msg::sendByName("id", "TabAudioCDTest", "SET_COVER", msg::Payload::bytes(picture));
    msg::sendByName("id", "TabAudioCDTest", "SET_COVER", msg::Payload::bytes({}));
    auto withPicture = endpoint.takeNext();
    EXPECT_EQ(withPicture->payload.ownsPayload(), 7);
    EXPECT_EQ(withPicture->payload.takeBytes(), picture);
    auto without = endpoint.takeNext();
    EXPECT_EQ(without->payload.value(), 0u);
    EXPECT_EQ(without->payload.ownsPayload(), 0);
}

TEST(MessageBus, ManyThreadsPostWhileOwnerDrains) {
    msg::Obj endpoint;
    ASSERT_TRUE(endpoint.init("Drained"));
    constexpr int kThreads = 4, kEach = 2000;
    std::atomic<int> destroyed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 2)
                    msg::sendByName(std::to_string(t), "Drained", "STEP",
                                    msg::Payload::make<Tracked>(destroyed));
                else
                    endpoint.post(std::to_string(t), "STEP");
            }
        });
    }
    std::vector<int> lastSeen(kThreads, -1);
    int received = 0;
    while (received < kThreads * kEach) {
        auto m = endpoint.waitNext(std::chrono::seconds(10));
        ASSERT_TRUE(m) << "messages lost after " << received;
        ++received;
    }
    for (auto& s : senders) s.join();
    EXPECT_EQ(endpoint.takeNext(), nullptr);
    EXPECT_EQ(destroyed, kThreads * kEach / 2);
}

TEST(MessageBus, StatusAndWaitReachMainWindow) {
    msg::Obj mainWin;
    ASSERT_TRUE(mainWin.init("MainWin"));
    msg::setStatusText("Reading disc");
    msg::beginWaitByMessage();
    msg::endWaitByMessage();
    auto status = mainWin.takeNext();
    EXPECT_EQ(status->name, "SET_STATUS");
    EXPECT_EQ(status->text, "3");
    EXPECT_EQ(*status->payload.get<std::string>(), "Reading disc");
    auto begin = mainWin.takeNext();
    EXPECT_EQ(begin->name, "SET_WAIT");
    EXPECT_NE(begin->payload.value(), 0u);
    auto end = mainWin.takeNext();
    EXPECT_EQ(end->payload.value(), 0u);
}

}  // namespace
