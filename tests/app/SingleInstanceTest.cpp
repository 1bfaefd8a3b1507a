#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QtApp.h"
#include "RawClient.h"
#include "app/HandOver.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Real starts of the program. Each test runs its own copy of the program file, so that tests
// running at the same time are different programs to one another.
class SingleInstance : public testing::Test {
protected:
    void SetUp() override {
        testing_support::qtApp();
        exe = dir.path() / "rezevud";
        fs::copy_file(REZEVUD_EXE, exe);
        env = QProcessEnvironment::systemEnvironment();
        useRuntimeFolder("run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The window's first tick starts the update check: its server is stored empty (none),
        // so that the starts never leave the machine.
        fs::create_directories(dir.path() / "config/Doduraz");
        std::ofstream(dir.path() / "config/Doduraz/rezevud.ini") << "[Settings]\nUpdate_Host=\n";
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    }

    // The runtime folder of the starts that follow: a private folder in the test's folder.
    void useRuntimeFolder(const std::string& name) {
        socketFolder = dir.path() / name;
        fs::create_directories(socketFolder);
        fs::permissions(socketFolder, fs::perms::owner_all);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(socketFolder.string()));
    }

    // No runtime folder: the program makes its own in the (test's) temporary folder.
    void useNoRuntimeFolder() {
        fs::create_directories(dir.path() / "tmp");
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", QString::fromStdString((dir.path() / "tmp").string()));
        socketFolder = dir.path() / "tmp" / ("rezevud-" + std::to_string(geteuid()));
    }

    // The socket name of the first instance in the current socket folder.
    QString firstName() const {
        return app::handOverName(QString::fromStdString(socketFolder.string()), exe.string(),
                                 static_cast<int>(first->processId()));
    }

    void TearDown() override {
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished();
        }
    }

    std::unique_ptr<QProcess> start(
        const QStringList& args, const fs::path& folder = {},
        QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(channels);
        if (!folder.empty()) p->setWorkingDirectory(QString::fromStdString(folder.string()));
        p->start(QString::fromStdString(exe.string()), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // Reads the first instance's output lines until one equals `wanted` (or it ends).
    bool readUntil(const std::string& wanted) {
        for (;;) {
            while (first->canReadLine()) {
                std::string line = first->readLine().trimmed().toStdString();
                lines.push_back(line);
                if (line == wanted) return true;
            }
            if (!first->waitForReadyRead(30000)) return false;
        }
    }

    void startFirst(const QStringList& args = {}) {
        first = start(args);
        ASSERT_TRUE(first->waitForReadyRead(30000));
        const std::string line = first->readLine().toStdString();
        ASSERT_EQ(line.rfind("rezevud: running (process ", 0), 0u) << line;
    }

    testing_support::TempDir dir;
    fs::path socketFolder;
    fs::path exe;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> first;
    std::vector<std::string> lines;
};

// With a runtime folder, and without one (then in a private folder of the program's own).
class SingleInstanceFolders : public SingleInstance, public testing::WithParamInterface<bool> {};

TEST_P(SingleInstanceFolders, SecondStartHandsOverItsArgumentsAndEnds) {
    if (!GetParam()) useNoRuntimeFolder();
    startFirst();
    EXPECT_TRUE(fs::exists(fs::path(firstName().toStdString())));
    std::ofstream(dir.path() / "relative.mp3") << "x";

    auto second = start({"/music/one.mp3", "/music/two words.flac", "relative.mp3"}, dir.path());
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardOutput(), "");
    ASSERT_TRUE(readUntil("rezevud: hand-over: 3 argument(s)"));
    ASSERT_TRUE(readUntil("rezevud:   /music/one.mp3"));
    ASSERT_TRUE(readUntil("rezevud:   /music/two words.flac"));
    ASSERT_TRUE(readUntil("rezevud:   " + (dir.path() / "relative.mp3").string()));

    // Without arguments a second start only asks for the window: no command line is sent.
    auto third = start({});
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    ASSERT_TRUE(readUntil("rezevud: hand-over: no command line"));

    // A start whose own text does not split sends nothing; a text that arrives unsplittable
    // anyway is dropped alone, and the first instance takes the next one.
    auto quote = start({"\"/music/x.mp3"});
    ASSERT_TRUE(quote->waitForFinished(30000));
    EXPECT_EQ(quote->exitCode(), 0);
    ASSERT_TRUE(readUntil("rezevud: hand-over: no command line"));
    testing_support::RawClient raw(firstName());
    raw.send(app::encodeHandOver(u"/music/y.mp3 \"/music/x.mp3"));
    ASSERT_TRUE(readUntil("rezevud: hand-over: unterminated quotation mark, dropped"));
    auto after = start({"/music/after.mp3"});
    ASSERT_TRUE(after->waitForFinished(30000));
    ASSERT_TRUE(readUntil("rezevud:   /music/after.mp3"));

    first->terminate();  // SIGTERM
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    // The socket went with it; its folder stayed private.
    EXPECT_TRUE(fs::is_empty(socketFolder));
    EXPECT_EQ(fs::status(socketFolder).permissions(), fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolder, SingleInstanceFolders, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Set" : "Unset";
                         });

// A second start that cannot reach the first instance ends after a bounded wait, says so on
// standard error and fails: here the first listens in another runtime folder, and in the
// second's folder nothing listens, or another process (standing in for another user) planted
// a listener at the first instance's name. That listener gets nothing.
TEST_F(SingleInstance, SecondStartThatCannotReachTheFirstFailsInTime) {
    startFirst();
    useRuntimeFolder("elsewhere");
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "a planted listener" : "nothing listens");
        QLocalServer listener;
        if (planted) {
            ASSERT_TRUE(listener.listen(firstName()));
        }

        QElapsedTimer clock;
        clock.start();
        auto second = start({"/music/secret.mp3"}, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(second->waitForFinished(60000));
        EXPECT_LT(clock.elapsed(), 30000);  // bounded: about 10 s, with room for a slow machine
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 1);
        EXPECT_TRUE(second->readAllStandardError().contains("did not answer"));

        int connections = 0;
        QByteArray leaked;
        while (listener.waitForNewConnection(0)) {
            while (QLocalSocket* socket = listener.nextPendingConnection()) {
                ++connections;
                socket->waitForReadyRead(10);
                leaked += socket->readAll();
            }
        }
        EXPECT_EQ(connections > 0, planted);
        EXPECT_EQ(leaked, QByteArray());
    }
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A first instance that does not run (stopped, as a hung one would be) takes nothing: the second
// start fails in time and says so, and what it sent is never taken later. Once the first runs
// again it is well and takes the next start's arguments.
TEST_F(SingleInstance, AFirstInstanceThatDoesNotAnswerTakesNothing) {
    startFirst();
    const auto pid = static_cast<pid_t>(first->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    auto second = start({"/music/while-stopped.mp3"}, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_LT(clock.elapsed(), 30000);  // bounded: about 10 s, with room for a slow machine
    EXPECT_EQ(second->exitCode(), 1);
    const QByteArray error = second->readAllStandardError();
    EXPECT_TRUE(error.contains("did not answer")) << error.toStdString();
    EXPECT_TRUE(error.contains(QByteArray::number(pid))) << error.toStdString();

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    auto third = start({"/music/after.mp3"});
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    ASSERT_TRUE(readUntil("rezevud:   /music/after.mp3"));
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "rezevud:   /music/while-stopped.mp3"),
              lines.end());
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Idle connections hold only a few of the first instance's file handles, for a few seconds
// each; a real hand-over behind them still arrives.
TEST_F(SingleInstance, ManyIdleConnectionsThenARealHandOver) {
    startFirst();
    const auto handles = [&] {
        const fs::path fds = fs::path("/proc") / std::to_string(first->processId()) / "fd";
        return std::distance(fs::directory_iterator(fds), fs::directory_iterator());
    };
    const auto before = handles();
    std::vector<std::unique_ptr<testing_support::RawClient>> idle;
    // More than are served and wait in both queues together.
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<testing_support::RawClient>(firstName()));
    ASSERT_TRUE(idle.front()->connected());

    auto second = start({"/music/late.mp3"});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_LE(handles() - before, 2 * app::HandOverServer::kMaxConnections + 2);
    ASSERT_TRUE(readUntil("rezevud:   /music/late.mp3"));
}

TEST_F(SingleInstance, FirstStartKeepsItsArgumentsAndStopsOnInterrupt) {
    startFirst({"-install", "/a", "/b"});  // three arguments: no switch
    ASSERT_TRUE(readUntil("rezevud: command line: 3 argument(s)"));
    ::kill(static_cast<pid_t>(first->processId()), SIGINT);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

}  // namespace
