// The real program on a bus of the test's own, driven as media keys and sound applets drive
// it: playerctl for the keys, QtDBus for what a hostile caller could send.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>

#include "QtApp.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kService = "org.mpris.MediaPlayer2.rezevud";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

class MprisProgram : public testing::Test {
protected:
    void SetUp() override {
        testing_support::qtApp();
        playerctl = QStandardPaths::findExecutable("playerctl");
        if (bus.address().isEmpty() || playerctl.isEmpty())
            GTEST_SKIP() << "needs dbus-daemon and playerctl";

        exe = dir.path() / "rezevud";
        fs::copy_file(REZEVUD_EXE, exe);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE",
                   QString::fromStdString((dir.path() / "played.raw").string()));
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        fs::create_directories(dir.path() / "run");
        fs::permissions(dir.path() / "run", fs::perms::owner_all);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir.path() / "run").string()));
        fs::create_directories(dir.path() / "config/Doduraz");
        std::ofstream(dir.path() / "config/Doduraz/rezevud.ini") << "[Settings]\nUpdate_Host=\n";
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));

        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), "mpris-test"));
        ASSERT_TRUE(connection->isConnected());
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished();
        }
        connection.reset();
        QDBusConnection::disconnectFromBus("mpris-test");
    }

    // Forty seconds of tone each, so that nothing ends while the test looks.
    void startWithTwoFiles() {
        for (const char* name : {"first", "second"}) {
            testing_support::SineTone tone;
            tone.sampleRate = 8000;
            tone.channels = 1;
            tone.frames = 8000 * 40;
            ASSERT_TRUE(testing_support::writeSineWav(
                (dir.path() / (std::string(name) + ".wav")).string(), tone));
        }
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QString::fromStdString(exe.string()),
                       {QString::fromStdString((dir.path() / "first.wav").string()),
                        QString::fromStdString((dir.path() / "second.wav").string())});
        ASSERT_TRUE(program->waitForStarted());
        ASSERT_TRUE(waitFor([this] { return ctl({"-l"}).split('\n').contains("rezevud"); }));
    }

    QString ctl(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(playerctl, QStringList{"-p", "rezevud"} + args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QVariant property(const char* name) {
        QDBusInterface props(kService, kPath, "org.freedesktop.DBus.Properties", *connection);
        QDBusReply<QDBusVariant> reply = props.call("Get", kPlayer, name);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    bool setProperty(const char* name, const QVariant& value) {
        QDBusInterface props(kService, kPath, "org.freedesktop.DBus.Properties", *connection);
        return props.call("Set", kPlayer, name, QVariant::fromValue(QDBusVariant(value))).type() ==
               QDBusMessage::ReplyMessage;
    }
    QDBusMessage callPlayer(const char* method, const QList<QVariant>& args = {}) {
        QDBusInterface player(kService, kPath, kPlayer, *connection);
        return player.callWithArgumentList(QDBus::Block, method, args);
    }
    // The track id as playerctl prints it, without its quotes.
    QString trackId() { return ctl({"metadata", "mpris:trackid"}).remove('\''); }
    // Play as soon as the program is free (it is busy while it reads the files' tags).
    bool startPlaying() {
        return waitFor([&] {
            ctl({"play"});
            return waitFor([&] { return ctl({"status"}) == "Playing"; }, 1000);
        });
    }
    bool statusBecomes(const QString& status) {
        return waitFor([&] { return ctl({"status"}) == status; });
    }
    double positionSeconds() { return property("Position").toLongLong() / 1e6; }

    testing_support::TempDir dir;
    testing_support::PrivateBus bus;
    QString playerctl;
    fs::path exe;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<QDBusConnection> connection;
};

TEST_F(MprisProgram, MediaKeysDriveThePlayerThroughItsOwnActions) {
    startWithTwoFiles();
    EXPECT_EQ(ctl({"status"}), "Stopped");
    QDBusInterface root(kService, kPath, "org.mpris.MediaPlayer2", *connection);
    EXPECT_EQ(root.property("Identity").toString(), "Rezevud");
    EXPECT_EQ(root.property("DesktopEntry").toString(), "doduraz-rezevud");
    EXPECT_EQ(root.property("SupportedUriSchemes").toStringList(), QStringList{"file"});
    EXPECT_TRUE(root.property("SupportedMimeTypes").toStringList().contains("audio/x-wav"));

    // Play: the page's first row, as the window's Play button.
    ASSERT_TRUE(startPlaying());
    EXPECT_EQ(ctl({"metadata", "xesam:title"}), "first");
    EXPECT_EQ(ctl({"metadata", "mpris:length"}), "40000000");
    const QString firstTrack = trackId();
    EXPECT_TRUE(firstTrack.startsWith("/org/doduraz/Rezevud/track/")) << firstTrack.toStdString();

    // Pause, and Play resumes the same file.
    ctl({"pause"});
    ASSERT_TRUE(statusBecomes("Paused"));
    ctl({"play"});
    ASSERT_TRUE(statusBecomes("Playing"));
    EXPECT_EQ(trackId(), firstTrack);

    // Seek by SetPosition and by an offset.
    ctl({"position", "20"});
    ASSERT_TRUE(waitFor([&] { return positionSeconds() >= 20; }));
    ctl({"position", "5-"});
    ASSERT_TRUE(waitFor([&] { return positionSeconds() >= 15 && positionSeconds() < 20; }));

    // Volume through the panel's slider.
    ctl({"volume", "0.5"});
    ASSERT_TRUE(waitFor([&] { return ctl({"volume"}).toDouble() == 0.5; }));

    // Next: the second row.
    ctl({"next"});
    ASSERT_TRUE(waitFor([&] { return ctl({"metadata", "xesam:title"}) == "second"; }));
    ASSERT_TRUE(statusBecomes("Playing"));
    EXPECT_NE(trackId(), firstTrack);
    ctl({"previous"});
    ASSERT_TRUE(waitFor([&] { return ctl({"metadata", "xesam:title"}) == "first"; }));

    ctl({"stop"});
    ASSERT_TRUE(statusBecomes("Stopped"));

    // Raise answers; Quit ends the program.
    EXPECT_EQ(root.call("Raise").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(root.call("Quit").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 0);
    // Gone from the bus with the window.
    EXPECT_FALSE(connection->interface()->isServiceRegistered(kService).value());
}

TEST_F(MprisProgram, HostileCallsChangeNothingTheyShouldNot) {
    startWithTwoFiles();
    // Before anything plays, seeks and positions have nothing to act on.
    EXPECT_EQ(callPlayer("Seek", {qlonglong(5000000)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(ctl({"status"}), "Stopped");

    ASSERT_TRUE(startPlaying());
    ctl({"position", "10"});
    ASSERT_TRUE(waitFor([&] { return positionSeconds() >= 10; }));
    const QString track = trackId();

    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"SetPosition of another track",
         [&] {
             callPlayer("SetPosition",
                        {QVariant::fromValue(QDBusObjectPath("/org/doduraz/Rezevud/track/999")),
                         qlonglong(30000000)});
         }},
        {"SetPosition before the start",
         [&] {
             callPlayer("SetPosition",
                        {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(-1)});
         }},
        {"SetPosition past the end",
         [&] {
             callPlayer("SetPosition",
                        {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(41000000)});
         }},
        {"Volume NaN", [&] { setProperty("Volume", std::numeric_limits<double>::quiet_NaN()); }},
        {"Volume infinite",
         [&] { setProperty("Volume", std::numeric_limits<double>::infinity()); }},
        {"OpenUri",
         [&] {
             EXPECT_EQ(callPlayer("OpenUri", {QString("file:///etc/passwd")}).type(),
                       QDBusMessage::ErrorMessage);
         }},
        {"SetPosition with a bad track path type",
         [&] {
             callPlayer("SetPosition", {QString("not a path"), qlonglong(30000000)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(trackId(), track);
        EXPECT_EQ(ctl({"status"}), "Playing");
        EXPECT_LT(positionSeconds(), 30);
        EXPECT_EQ(property("Volume").toDouble(), 1.0);
    }

    // Out of range volumes are held to the slider's range.
    ASSERT_TRUE(setProperty("Volume", 7.5));
    EXPECT_TRUE(waitFor([&] { return property("Volume").toDouble() == 1.0; }));
    ASSERT_TRUE(setProperty("Volume", -3.0));
    EXPECT_TRUE(waitFor([&] { return property("Volume").toDouble() == 0.0; }));

    // A huge negative offset lands on the start; a huge positive one moves on as the file's
    // end would: to the second row, and past the last row the player stops.
    callPlayer("Seek", {std::numeric_limits<qlonglong>::min()});
    ASSERT_TRUE(waitFor([&] { return positionSeconds() < 5; }));
    EXPECT_EQ(trackId(), track);
    callPlayer("Seek", {std::numeric_limits<qlonglong>::max()});
    ASSERT_TRUE(waitFor([&] { return ctl({"metadata", "xesam:title"}) == "second"; }));
    ASSERT_TRUE(waitFor([&] { return positionSeconds() > 0; }));
    callPlayer("Seek", {std::numeric_limits<qlonglong>::max()});
    ASSERT_TRUE(statusBecomes("Stopped"));

    program->terminate();
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 0);
}

// Without any session bus the program starts as before, and says nothing about it.
TEST(MprisWithoutBus, TheProgramStartsSilently) {
    testing_support::qtApp();
    testing_support::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir.path() / "run").string()));
    fs::create_directories(dir.path() / "config/Doduraz");
    std::ofstream(dir.path() / "config/Doduraz/rezevud.ini") << "[Settings]\nUpdate_Host=\n";
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(REZEVUD_EXE, {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForReadyRead(30000));
    EXPECT_TRUE(program.readLine().startsWith("rezevud: running (process "));
    QThread::msleep(500);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(program.readAllStandardError().toLower().contains("dbus"));
}

}  // namespace
