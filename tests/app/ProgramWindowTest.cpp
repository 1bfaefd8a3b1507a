// The program's window with the start-up around it: arguments of the command line and of a
// second start's hand-over reach the running window through the pending-argument step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <fstream>

#include "app/Application.h"
#include "app/ProgramWindow.h"
#include "core/BusyFlag.h"
#include "core/Settings.h"
#include "export/ListFile.h"
#include "player/PlaybackEngine.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "transcoder/MediaLibrary.h"
#include "ui/ItemListModel.h"
#include "ui/ListPage.h"
#include "ui/MainWindow.h"
#include "ui/Splash.h"

namespace {

// The application object goes when the tests have run, before the exit handlers.
class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete qt; }
    QApplication* qt = nullptr;
};

QApplication& app() {
    static int argc = 1;
    static char name[] = "app_window_tests";
    static char* argv[] = {name, nullptr};
    static AppEnvironment* environment = [] {
        auto* env = new AppEnvironment;
        env->qt = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(env);
        return env;
    }();
    return *environment->qt;
}

bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(mffmpg::initMediaLibrary());
        // No update check: tests never leave the machine.
        core::Settings store;
        store.writeString(core::Settings::kSection, "Update_Host", "");
        store.sync();
        testing_support::SineTone tone;
        tone.frames = 4410;
        for (const char* name : {"one.wav", "two.wav", "three.wav"})
            ASSERT_TRUE(testing_support::writeSineWav(temp.file(name), tone));
    }

    ui::ItemListModel& rows(app::ProgramWindow& program) {
        return program.window().page(program.window().findPage("Audio"))->model();
    }

    testing_support::TempDir temp;
    testing_support::ScopedEnv config{"XDG_CONFIG_HOME", temp.file("config")};
};

TEST_F(ProgramWindowTest, CommandLineAndHandOverFilesLandOnTheConverterPage) {
    core::setBusy(true);
    app::Application application;
    application.pending().append(
        u"\"" + QString::fromStdString(temp.file("one.wav")).toStdU16String() + u"\" \"" +
        QString::fromStdString(temp.file("two.wav")).toStdU16String() + u"\"");
    app::ProgramWindow program(application);
    // Acted on at the first regular tick after start-up, once the wait has ended.
    ASSERT_TRUE(runUntil([&] { return rows(program).rowCount() == 2 && !core::isBusy(); }));
    EXPECT_EQ(rows(program).cell(0, 7).toStdString(), temp.file("one.wav"));
    EXPECT_EQ(rows(program).cell(1, 3), "two");  // tags read: the title from the name

    // A hand-over while the window runs: what the hand-over server appends.
    application.pending().append(QString::fromStdString(temp.file("three.wav")).toStdU16String());
    ASSERT_TRUE(runUntil([&] { return rows(program).rowCount() == 3 && !core::isBusy(); }));
    EXPECT_TRUE(application.pending().list().empty());

    // A list file handed over replaces the page's rows.
    exporter::listfile::ListRow row;
    row.texts[6] = "/somewhere/x.wav";
    {
        std::ofstream out(temp.file("l.vovaru"), std::ios::binary);
        exporter::listfile::writeList(out, {"vovaru", {row}});
    }
    application.pending().append(u"-list " +
                                 QString::fromStdString(temp.file("l.vovaru")).toStdU16String());
    ASSERT_TRUE(runUntil([&] { return rows(program).rowCount() == 1; }));
    EXPECT_EQ(rows(program).cell(0, 7), "/somewhere/x.wav");
}

// The splash is on the screen, painted, before the sound output starts; the windows come
// after it, and adopt that splash.
TEST(StartUpOrderTest, TheSplashIsPaintedBeforeTheSoundOutputStarts) {
    app();
    testing_support::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    player::PlaybackEngine& engine = player::PlaybackEngine::instance();
    ASSERT_FALSE(engine.started());
    app::Application application;
    std::unique_ptr<ui::Splash> splash;
    std::vector<std::string> steps;
    const int code = application.run(
        [&](app::Application&) -> std::shared_ptr<void> {
            steps.push_back(engine.started() ? "windows, output started" : "windows, no output");
            steps.push_back(splash && splash->isVisible() ? "splash handed over" : "no splash");
            splash.reset();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return nullptr;
        },
        [&] {
            splash = std::make_unique<ui::Splash>();
            splash->showPainted();
            steps.push_back(splash->painted() ? "splash painted" : "splash not painted");
            steps.push_back(engine.started() ? "output already started" : "output not started");
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"splash painted", "output not started",
                                               "windows, output started", "splash handed over"}));
    EXPECT_FALSE(engine.started());  // the exit steps shut it down
}

}  // namespace
