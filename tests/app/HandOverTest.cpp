#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <thread>

#include "QtApp.h"
#include "app/HandOver.h"
#include "app/InstanceDetection.h"
#include "support/TempDir.h"

namespace {

TEST(HandOver, WireFormIsUtf16LeWithATerminatingZero) {
    const QByteArray bytes = app::encodeHandOver(u"a \u00DF\u20AC");
    EXPECT_EQ(bytes, QByteArray("a\0 \0\xDF\0\xAC\x20\0\0", 10));
    EXPECT_EQ(app::decodeHandOver(bytes), u"a \u00DF\u20AC");
    EXPECT_EQ(app::decodeHandOver(bytes.left(8)), std::nullopt);  // no terminator yet
    EXPECT_EQ(app::decodeHandOver(bytes.left(9)), std::nullopt);  // half a terminator
    EXPECT_EQ(app::decodeHandOver(bytes + QByteArray("x\0", 2)), u"a \u00DF\u20AC");
}

class HandOverSocket : public testing::Test {
protected:
    void SetUp() override {
        testing_support::qtApp();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }

    testing_support::TempDir dir;
    const std::string exe = app::programFileOf(getpid());
};

TEST_F(HandOverSocket, SecondStartReachesTheFirstOnceItListens) {
    for (const std::optional<std::u16string>& sent :
         {std::optional<std::u16string>(u"-list \"/a b/c.vovaru\""),
          std::optional<std::u16string>()}) {
        const QString name = app::handOverName(exe, getpid());
        app::HandOverResult result{};
        // The first instance may not listen yet: the sender keeps trying while it runs.
        std::thread second([&] { result = app::sendHandOver(name, getpid(), exe, sent); });

        QEventLoop loop;
        std::optional<std::optional<std::u16string>> received;
        app::HandOverServer server([&](const std::optional<std::u16string>& text) {
            received = text;
            loop.quit();
        });
        ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a guard, not a wait
        loop.exec();
        second.join();
        EXPECT_EQ(result, app::HandOverResult::Delivered);
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(*received, sent);
    }
}

TEST_F(HandOverSocket, SecondStartGivesUpWhenTheFirstHasEnded) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(app::sendHandOver(app::handOverName(exe, child), child, exe, u"x"),
              app::HandOverResult::FirstEnded);
}

TEST_F(HandOverSocket, NameIsPerUserPerProgramFileAndPerProcess) {
    const QString name = app::handOverName(exe, 42);
    EXPECT_TRUE(name.startsWith(QString::fromStdString(dir.path().string()) + "/"));
    EXPECT_TRUE(name.contains(QStringLiteral("-%1-").arg(getuid())));
    EXPECT_TRUE(name.endsWith("-42.sock"));
    EXPECT_NE(name, app::handOverName(exe + "2", 42));
    EXPECT_NE(name, app::handOverName(exe, 43));
}

}  // namespace
