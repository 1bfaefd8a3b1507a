// What the desktop hears of a job, against python3-dbusmock's notification daemon and logind on
// buses of the test's own: the inhibitor taken and given back, the dock icon's progress, the
// notice at the end and its click.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "ui/desktop/JobAnnouncer.h"
#include "ui/desktop/JobNotice.h"
#include "ui/desktop/LauncherEntry.h"
#include "ui/desktop/SleepInhibitor.h"

namespace {

using ui::SleepInhibitor;

bool runUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Records the launcher entry's "Update" signals seen on a bus.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<QString, QVariantMap>> updates;
public slots:
    void update(const QString& uri, const QVariantMap& properties) {
        updates.emplace_back(uri, properties);
    }
};

class JobAnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::uiApp();
        const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        if (session.address().isEmpty() || python.isEmpty() ||
            QProcess::execute(python, {"-c", "import dbusmock"}) != 0)
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
        notifications = startMock(python, "notification_daemon", "DBUS_SESSION_BUS_ADDRESS",
                                  session.address(), temp.file("notify.log"));
        logind = startMock(python, "logind", "DBUS_SYSTEM_BUS_ADDRESS", system.address(),
                           temp.file("logind.log"));
        sessionBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(session.address(), "announcer-session"));
        systemBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(system.address(), "announcer-system"));
        ASSERT_TRUE(sessionBus->isConnected() && systemBus->isConnected());
        ASSERT_TRUE(runUntil([&] {
            return sessionBus->interface()->isServiceRegistered("org.freedesktop.Notifications") &&
                   systemBus->interface()->isServiceRegistered("org.freedesktop.login1");
        }));
        ASSERT_TRUE(sessionBus->connect({}, ui::LauncherEntry::kObjectPath,
                                        "com.canonical.Unity.LauncherEntry", "Update", &launcher,
                                        SLOT(update(QString, QVariantMap))));
        announcer = std::make_unique<ui::JobAnnouncer>(
            *sessionBus, *systemBus,
            ui::JobAnnouncer::Window{[this] { return active; }, [this] { ++raised; }});
    }

    void TearDown() override {
        announcer.reset();
        for (auto* mock : {notifications.get(), logind.get()}) {
            if (!mock) continue;
            mock->kill();
            mock->waitForFinished();
        }
        sessionBus.reset();
        systemBus.reset();
        QDBusConnection::disconnectFromBus("announcer-session");
        QDBusConnection::disconnectFromBus("announcer-system");
    }

    std::unique_ptr<QProcess> startMock(const QString& python, const QString& templ,
                                        const QString& variable, const QString& address,
                                        const std::string& log) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(variable, address);
        p->setProcessEnvironment(env);
        p->start(python,
                 {"-m", "dbusmock", "--template", templ, "-l", QString::fromStdString(log)});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    int inhibitors() {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors");
        const QDBusMessage reply = systemBus->call(call);
        if (reply.type() != QDBusMessage::ReplyMessage) return -1;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        int n = 0;
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            EXPECT_EQ(who, "Rezevud");
            EXPECT_EQ(what, "sleep:idle");
            ++n;
        }
        list.endArray();
        return n;
    }
    QString notifyLog() {
        QFile f(QString::fromStdString(temp.file("notify.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    testing_support::TempDir temp;
    testing_support::PrivateBus session;
    testing_support::PrivateBus system;
    std::unique_ptr<QProcess> notifications;
    std::unique_ptr<QProcess> logind;
    std::unique_ptr<QDBusConnection> sessionBus;
    std::unique_ptr<QDBusConnection> systemBus;
    LauncherListener launcher;
    std::unique_ptr<ui::JobAnnouncer> announcer;
    bool active = false;
    int raised = 0;
};

TEST_F(JobAnnouncerTest, AJobHoldsTheInhibitorShowsProgressAndAnnouncesItsEnd) {
    announcer->started();
    ASSERT_TRUE(runUntil([&] {
        return announcer->inhibitor().holder() == SleepInhibitor::Holder::Logind;  // no portal
    }));
    EXPECT_EQ(inhibitors(), 1);

    announcer->progress(0.5, 2);
    ASSERT_TRUE(runUntil([&] { return launcher.updates.size() >= 2; }));
    const auto& [uri, shown] = launcher.updates.back();
    EXPECT_EQ(uri, "application://doduraz-rezevud.desktop");
    EXPECT_EQ(shown.value("progress").toDouble(), 0.5);
    EXPECT_TRUE(shown.value("progress-visible").toBool());
    EXPECT_EQ(shown.value("count").toLongLong(), 2);

    announcer->ended(2, 1, 3);
    ASSERT_TRUE(runUntil([&] { return inhibitors() == 0; }));
    ASSERT_TRUE(runUntil([&] { return announcer->notice().lastId() != 0; }));
    const QString log = notifyLog();
    EXPECT_TRUE(log.contains("Files Converted successful: 2/3")) << log.toStdString();
    EXPECT_TRUE(log.contains("Files Not Converted: 1/3"));
    EXPECT_TRUE(log.contains("org.doduraz.Rezevud"));  // the program's icon
    ASSERT_TRUE(runUntil(
        [&] { return !launcher.updates.back().second.value("progress-visible").toBool(); }));

    // A click on the notice (its default action) brings the window forward; another
    // notification's click does not.
    for (const uint id : {announcer->notice().lastId() + 7, announcer->notice().lastId()}) {
        QDBusMessage emitSignal = QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.DBus.Mock", "EmitSignal");
        emitSignal << QString("org.freedesktop.Notifications") << QString("ActionInvoked")
                   << QString("us") << QVariantList{QVariant::fromValue(id), QString("default")};
        ASSERT_EQ(sessionBus->call(emitSignal).type(), QDBusMessage::ReplyMessage);
    }
    ASSERT_TRUE(runUntil([&] { return raised == 1; }));

    // With the window active, no notice.
    active = true;
    const int notices = notifyLog().count("Notify");
    announcer->started();
    announcer->ended(3, 0, 3);
    ASSERT_TRUE(runUntil([&] {
        return inhibitors() == 0 && announcer->inhibitor().holder() == SleepInhibitor::Holder::None;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifyLog().count("Notify"), notices);

    // A job cut short by the program's end leaves no progress on the icon, nor an inhibitor.
    announcer->started();
    announcer->progress(0.5, 1);
    ASSERT_TRUE(runUntil([&] { return inhibitors() == 1; }));
    ASSERT_TRUE(runUntil(
        [&] { return launcher.updates.back().second.value("progress").toDouble() == 0.5; }));
    announcer.reset();
    ASSERT_TRUE(runUntil(
        [&] { return !launcher.updates.back().second.value("progress-visible").toBool(); }));
    ASSERT_TRUE(runUntil([&] { return inhibitors() == 0; }));
}

// Services that vanish cost nothing: the job goes on, the release is quiet, and the next job
// finds no one to ask.
TEST_F(JobAnnouncerTest, VanishingServicesCostNothing) {
    announcer->started();
    ASSERT_TRUE(runUntil(
        [&] { return announcer->inhibitor().holder() == SleepInhibitor::Holder::Logind; }));
    logind->kill();
    logind->waitForFinished();
    notifications->kill();
    notifications->waitForFinished();
    announcer->progress(0.25, 3);
    announcer->ended(1, 0, 1);
    EXPECT_EQ(announcer->inhibitor().holder(), SleepInhibitor::Holder::None);

    bool settled = false;
    QObject::connect(&announcer->inhibitor(), &SleepInhibitor::settled,
                     [&](SleepInhibitor::Holder h) {
                         settled = true;
                         EXPECT_EQ(h, SleepInhibitor::Holder::None);
                     });
    announcer->started();
    ASSERT_TRUE(runUntil([&] { return settled; }));
    announcer->ended(1, 0, 1);
}

// Released before the service answers: the answer's inhibitor is given back at once.
TEST_F(JobAnnouncerTest, AReleaseBeforeTheAnswerGivesItBack) {
    announcer->started();
    announcer->ended(0, 1, 1);
    bool settled = false;
    QObject::connect(&announcer->inhibitor(), &SleepInhibitor::settled, [&] { settled = true; });
    ASSERT_TRUE(runUntil([&] { return settled; }));
    EXPECT_EQ(announcer->inhibitor().holder(), SleepInhibitor::Holder::None);
    ASSERT_TRUE(runUntil([&] { return inhibitors() == 0; }));
}

}  // namespace

#include "JobAnnouncerTest.moc"
