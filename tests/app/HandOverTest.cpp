#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "QtApp.h"
#include "app/HandOver.h"
#include "app/HandOverReader.h"
#include "app/InstanceDetection.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScopedEnv;

std::chrono::steady_clock::time_point in(std::chrono::milliseconds bound) {
    return std::chrono::steady_clock::now() + bound;
}

TEST(HandOver, WireFormIsUtf16LeWithATerminatingZero) {
    const QByteArray bytes = app::encodeHandOver(u"a \u00DF\u20AC");
    EXPECT_EQ(bytes, QByteArray("a\0 \0\xDF\0\xAC\x20\0\0", 10));
    EXPECT_EQ(app::decodeHandOver(bytes), u"a \u00DF\u20AC");
    EXPECT_EQ(app::decodeHandOver(bytes.left(8)), std::nullopt);  // no terminator yet
    EXPECT_EQ(app::decodeHandOver(bytes.left(9)), std::nullopt);  // half a terminator
    EXPECT_EQ(app::decodeHandOver(bytes + QByteArray("x\0", 2)), u"a \u00DF\u20AC");
}

// The server reads whatever the socket has; the text must come out the same however the
// sender's bytes are cut, and a zero byte pair that straddles two characters is no terminator.
TEST(HandOverReader, SameTextHoweverTheBytesArrive) {
    using State = app::HandOverReader::State;
    // "a", U+0100 and "b": 61 00 | 00 01 | 62 00, with a zero pair at an odd offset.
    const QByteArray wire = app::encodeHandOver(u"a\u0100b");
    struct Case {
        const char* name;
        std::vector<qsizetype> cuts;  // piece lengths; the rest comes last
        qsizetype limit;
        State state;
        std::optional<std::u16string> text;
    };
    const Case cases[] = {
        {"one piece", {}, 64, State::Complete, u"a\u0100b"},
        {"byte by byte", {1, 1, 1, 1, 1, 1, 1}, 64, State::Complete, u"a\u0100b"},
        {"cut inside the odd zero pair", {2, 1}, 64, State::Complete, u"a\u0100b"},
        {"cut inside the terminator", {7}, 64, State::Complete, u"a\u0100b"},
        {"exactly the limit", {3}, 8, State::Complete, u"a\u0100b"},
        {"one unit over the limit", {3}, 6, State::TooLong, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::HandOverReader reader(c.limit);
        qsizetype at = 0;
        for (qsizetype length : c.cuts) {
            EXPECT_EQ(reader.add(wire.mid(at, length)), State::Waiting);
            at += length;
        }
        EXPECT_EQ(reader.add(wire.mid(at)), c.state);
        EXPECT_EQ(reader.text(), c.text);
        EXPECT_EQ(reader.add("more"), c.state);  // nothing is taken after the end
        EXPECT_EQ(reader.text(), c.text);
    }
}

TEST(HandOverReader, CutOffTextIsNoCommandLine) {
    app::HandOverReader reader(64);
    EXPECT_TRUE(reader.isEmpty());
    EXPECT_EQ(reader.add(QByteArray("a\0b", 3)), app::HandOverReader::State::Waiting);
    EXPECT_FALSE(reader.isEmpty());
    EXPECT_EQ(reader.text(), std::nullopt);
}

// Where the socket goes. Another user may make any name in the shared temporary folder first;
// the socket must never land where that user can reach or replace it.
TEST(HandOverFolder, OnlyAFolderOfOursThatNoOneElseMayEnter) {
    testing_support::TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    const fs::path runtime = dir.path() / "run";
    const fs::path own = tmp / ("rezevud-" + std::to_string(geteuid()));
    const QString ownName = QString::fromStdString(own.string());
    const QString runtimeName = QString::fromStdString(runtime.string());

    struct Case {
        const char* what;
        std::optional<std::string> runtimeDir;
        std::function<void()> prepare;
        QString expected;
    };
    const auto folder = [](const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        chmod(path.c_str(), mode);
    };
    const Case cases[] = {
        {"the runtime folder", runtime.string(), [&] { folder(runtime, 0700); }, runtimeName},
        {"no runtime folder: ours in the temporary folder", std::nullopt, [] {}, ownName},
        {"an empty runtime variable", std::string(), [] {}, ownName},
        {"a runtime folder that does not exist", runtime.string(), [] {}, ownName},
        {"a runtime folder others may enter", runtime.string(), [&] { folder(runtime, 0755); },
         ownName},
        {"a runtime path that is a file", runtime.string(), [&] { std::ofstream(runtime) << "x"; },
         ownName},
        {"a relative runtime path", std::string("run"), [&] { folder(runtime, 0700); }, ownName},
        {"our folder made open by someone", std::nullopt, [&] { folder(own, 0777); }, QString()},
        {"our folder is a link", std::nullopt,
         [&] {
             folder(dir.path() / "elsewhere", 0700);
             fs::create_directory_symlink(dir.path() / "elsewhere", own);
         },
         QString()},
        {"our name is a file", std::nullopt, [&] { std::ofstream(own) << "x"; }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp);
        fs::remove_all(runtime);
        fs::remove_all(dir.path() / "elsewhere");
        fs::create_directory(tmp);
        chmod(tmp.c_str(), 01777);
        c.prepare();
        ScopedEnv tmpdir("TMPDIR", tmp.string());
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtimeDir);
        EXPECT_EQ(app::handOverFolder(), c.expected);
        if (c.expected == ownName) {
            struct stat st {};
            ASSERT_EQ(lstat(own.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
        if (c.expected.isEmpty()) {
            EXPECT_EQ(app::handOverName("/opt/rezevud", 7), QString());
        }
    }

    // Run as root, the test can stand in for another user who made our folder first.
    if (geteuid() == 0) {
        fs::remove_all(tmp);
        fs::create_directory(tmp);
        folder(own, 0700);
        ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
        ScopedEnv tmpdir("TMPDIR", tmp.string());
        ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(app::handOverFolder(), QString());
    }
}

class HandOverSocket : public testing::Test {
protected:
    void SetUp() override { testing_support::qtApp(); }

    // Runs the event loop until `done` holds or a guard of 30 s runs out.
    static void runUntil(const std::function<bool()>& done) {
        const auto guard = in(30s);
        while (!done() && std::chrono::steady_clock::now() < guard) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(1ms);
        }
    }

    testing_support::TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    const std::string exe = app::programFileOf(getpid());
};

TEST_F(HandOverSocket, SecondStartReachesTheFirstOnceItListens) {
    for (const std::optional<std::u16string>& sent :
         {std::optional<std::u16string>(u"-list \"/a b/c.vovaru\""),
          std::optional<std::u16string>()}) {
        const QString name = app::handOverName(exe, getpid());
        app::HandOverResult result{};
        // The first instance may not listen yet: the sender keeps trying while it runs.
        std::thread second([&] { result = app::sendHandOver(name, getpid(), exe, sent, in(30s)); });

        std::optional<std::optional<std::u16string>> received;
        app::HandOverServer server(
            [&](const std::optional<std::u16string>& text) { received = text; });
        ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
        runUntil([&] { return received.has_value(); });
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
    EXPECT_EQ(app::sendHandOver(app::handOverName(exe, child), child, exe, u"x", in(30s)),
              app::HandOverResult::FirstEnded);
}

// A first instance that lives but never takes the hand-over (nothing at the name, or a listener
// that is not the first instance) gets nothing, and the sender ends at its deadline.
TEST_F(HandOverSocket, OnlyTheFirstInstanceItselfGetsTheText) {
    // The first instance: a copy of this process that only waits.
    const pid_t first = fork();
    if (first == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(first, 0);
    const QString name = app::handOverName(exe, first);

    const auto sendFor = [&](std::chrono::milliseconds bound) {
        const auto start = std::chrono::steady_clock::now();
        const app::HandOverResult result =
            app::sendHandOver(name, first, exe, u"/secret", in(bound));
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound + 2s);
        return result;
    };
    EXPECT_EQ(sendFor(300ms), app::HandOverResult::NoAnswer);  // nobody listens

    // This process plants a listener at the first instance's name.
    QLocalServer planted;
    ASSERT_TRUE(planted.listen(name));
    QByteArray leaked;
    int connections = 0;
    QObject::connect(&planted, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = planted.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QLocalSocket::readyRead,
                             [&leaked, socket] { leaked += socket->readAll(); });
        }
    });
    std::future<app::HandOverResult> result = std::async(std::launch::async, sendFor, 500ms);
    runUntil([&] { return result.wait_for(0s) == std::future_status::ready; });
    QCoreApplication::processEvents();
    EXPECT_EQ(result.get(), app::HandOverResult::NoAnswer);
    EXPECT_GT(connections, 0);  // it was tried, and given nothing
    EXPECT_EQ(leaked, QByteArray());

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
}

TEST_F(HandOverSocket, NameIsPerUserPerProgramFileAndPerProcess) {
    const QString name = app::handOverName(exe, 42);
    EXPECT_TRUE(name.startsWith(QString::fromStdString(dir.path().string()) + "/"));
    EXPECT_TRUE(name.contains(QStringLiteral("-%1-").arg(geteuid())));
    EXPECT_TRUE(name.endsWith("-42.sock"));
    EXPECT_NE(name, app::handOverName(exe + "2", 42));
    EXPECT_NE(name, app::handOverName(exe, 43));
}

TEST_F(HandOverSocket, TextLongerThanAHandOverIsNotSent) {
    const std::u16string longest(app::kMaxHandOverBytes / 2 - 1, u'a');
    EXPECT_EQ(app::encodeHandOver(longest).size(), app::kMaxHandOverBytes);
    EXPECT_EQ(
        app::sendHandOver(app::handOverName(exe, getpid()), getpid(), exe, longest + u'a', in(30s)),
        app::HandOverResult::TooLong);
}

}  // namespace
