#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QtApp.h"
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
        fs::create_directory(dir.path() / "run");
        fs::permissions(dir.path() / "run", fs::perms::owner_all);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir.path() / "run").string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    void TearDown() override {
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished();
        }
    }

    std::unique_ptr<QProcess> start(const QStringList& args, const fs::path& folder = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    fs::path exe;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> first;
    std::vector<std::string> lines;
};

TEST_F(SingleInstance, SecondStartHandsOverItsArgumentsAndEnds) {
    startFirst();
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

    first->terminate();  // SIGTERM
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    // The socket went with it.
    EXPECT_TRUE(fs::is_empty(dir.path() / "run"));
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
