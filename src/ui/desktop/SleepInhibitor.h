#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace ui {

// Keeps the computer from suspending (and the screen from going idle) while a job runs: the
// desktop portal's Inhibit where there is one, otherwise logind's Inhibit on the system bus,
// otherwise the screen saver's. Every call is asynchronous, so the window never waits for a
// service; a service that is missing or goes away costs nothing.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    enum class Holder { None, Portal, Logind, ScreenSaver };

    SleepInhibitor(QDBusConnection session, QDBusConnection system, QObject* parent = nullptr);
    // Releases what it holds.
    ~SleepInhibitor() override;

    // Takes the inhibitor (a no-op while held or being asked for).
    void acquire(const QString& reason);
    // Gives it back; a request still on its way is given back when its answer comes.
    void release();

    // What holds it now (None while a request is on its way).
    Holder holder() const { return holder_; }

signals:
    // The inhibitor was taken, or every service refused.
    void settled(Holder holder);

private:
    void ask(Holder which);
    void granted(Holder which, const QVariant& answer);
    void refused(Holder which);
    void dropHold();

    QDBusConnection session_;
    QDBusConnection system_;
    QString reason_;
    bool wanted_ = false;
    bool asking_ = false;
    Holder holder_ = Holder::None;
    QString portalRequest_;
    QDBusUnixFileDescriptor logindFd_;
    uint screenSaverCookie_ = 0;
};

}  // namespace ui
