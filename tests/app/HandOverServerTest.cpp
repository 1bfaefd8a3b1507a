#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QtApp.h"
#include "RawClient.h"
#include "app/HandOver.h"
#include "app/InstanceDetection.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RawClient;
using testing_support::ScopedEnv;

class HandOverServerTest : public testing::Test {
protected:
    void SetUp() override {
        testing_support::qtApp();
        ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    }

    // Runs the event loop until `done` holds or a guard of 30 s runs out; false on the guard.
    bool runUntil(const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > guard) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            most = std::max(most, server.connectionCount());
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // A real second start sending `text` from another thread while the loop runs.
    app::HandOverResult handOver(const std::u16string& text) {
        std::future<app::HandOverResult> result = std::async(std::launch::async, [&] {
            return app::sendHandOver(name, getpid(), exe, text,
                                     std::chrono::steady_clock::now() + 20s);
        });
        runUntil([&] { return result.wait_for(0s) == std::future_status::ready; });
        return result.get();
    }

    testing_support::TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    const std::string exe = app::programFileOf(getpid());
    const QString name = app::handOverName(exe, getpid());
    std::vector<std::optional<std::u16string>> received;
    app::HandOverServer server{
        [this](const std::optional<std::u16string>& text) { received.push_back(text); }, nullptr,
        300ms};
    int most = 0;  // the most connections served at once
};

TEST_F(HandOverServerTest, ManyIdleConnectionsDoNotKeepARealHandOverOut) {
    // More than the server serves at once and more than wait in its queue.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<RawClient>(name));
    ASSERT_TRUE(idle.front()->connected());

    EXPECT_EQ(handOver(u"/music/a.mp3"), app::HandOverResult::Delivered);
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::optional<std::u16string>>{u"/music/a.mp3"});
    EXPECT_LE(most, app::HandOverServer::kMaxConnections);
    // The idle ones the server took were dropped; it never read a byte for them.
    ASSERT_TRUE(runUntil([&] { return idle.front()->closedByServer(); }));
    EXPECT_TRUE(server.isListening());
}

TEST_F(HandOverServerTest, TextsAtTheLimitArriveLongerOnesAreDropped) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool whole;  // the client ends its side after sending
        bool singleBytes;
        std::vector<std::optional<std::u16string>> expected;
    };
    const std::u16string longest(app::kMaxHandOverBytes / 2 - 1, u'x');
    const Case cases[] = {
        {"the longest text", app::encodeHandOver(longest), false, false, {longest}},
        {"one character more", app::encodeHandOver(longest + u'x'), false, false, {}},
        {"no terminator within the limit",
         QByteArray(app::kMaxHandOverBytes + 2, 'x'),
         false,
         false,
         {}},
        {"a text cut off by the client", app::encodeHandOver(u"/a.mp3").left(5), true, false, {}},
        {"nothing: only the window is asked for", QByteArray(), true, false, {std::nullopt}},
        {"a text sent in single bytes",
         app::encodeHandOver(u"/b c.mp3"),
         false,
         true,
         {u"/b c.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        RawClient client(name);
        ASSERT_TRUE(client.connected());
        std::thread writer([&] {
            if (c.singleBytes) {
                for (char byte : c.bytes) client.send(QByteArray(1, byte));
            } else {
                client.send(c.bytes);
            }
            if (c.whole) client.shutdownWriting();
        });
        ASSERT_TRUE(runUntil([&] { return client.closedByServer(); }));
        writer.join();
        runUntil([&] { return server.connectionCount() == 0; });
        EXPECT_EQ(received, c.expected);
    }
    // Still serving.
    received.clear();
    EXPECT_EQ(handOver(u"/after.mp3"), app::HandOverResult::Delivered);
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), u"/after.mp3");
}

// A sender hears that the server is ready as it is accepted, and that its text was taken once
// the handler has it.
TEST_F(HandOverServerTest, TheServerAnswersReadyThenTaken) {
    RawClient client(name);
    ASSERT_TRUE(client.connected());
    QByteArray answers;
    const auto heard = [&](qsizetype count) {
        return runUntil([&] {
            answers += client.receive();
            return answers.size() >= count;
        });
    };
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(answers, QByteArray(1, app::kHandOverReady));
    EXPECT_TRUE(received.empty());
    client.send(app::encodeHandOver(u"/x.mp3"));
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(answers, QByteArray(1, app::kHandOverReady) + QByteArray(1, app::kHandOverTaken));
    EXPECT_EQ(received, std::vector<std::optional<std::u16string>>{u"/x.mp3"});
}

// Accepting fails when the process has no file handle left; Qt then closes the server and
// removes its socket. The server makes it again once handles are free.
TEST_F(HandOverServerTest, ListensAgainAfterAcceptingFailed) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    RawClient client(name);  // connected before the handles run out; accepted after
    ASSERT_TRUE(client.connected());
    // The sanitizers' type checks need a file handle the first time they meet a type: they
    // meet this fixture and the server here, while handles are still free.
    ASSERT_TRUE(runUntil([&] { return server.isListening(); }));
    std::vector<int> fillers;
    {
        rlimit low = limit;
        int open = 0;
        for (int fd = 0; fd < static_cast<int>(limit.rlim_cur) && fd < 4096; ++fd)
            if (fcntl(fd, F_GETFD) != -1) open = fd + 1;
        low.rlim_cur = static_cast<rlim_t>(open + 8);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    }
    const bool failed = runUntil([&] { return !server.isListening(); });
    for (int fd : fillers) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_TRUE(failed);

    ASSERT_TRUE(runUntil([&] { return server.isListening(); }));
    EXPECT_EQ(handOver(u"/again.mp3"), app::HandOverResult::Delivered);
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), u"/again.mp3");
}

TEST_F(HandOverServerTest, ListensAgainWhenItsSocketFileIsRemoved) {
    QLocalServer::removeServer(name);
    EXPECT_EQ(handOver(u"/back.mp3"), app::HandOverResult::Delivered);
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), u"/back.mp3");
}

}  // namespace
