/*
 * Keeps the system awake through a chain of three services tried in turn: the desktop portal,
 * logind on the system bus, then the screen saver. acquire() starts at the portal unless a request
 * is pending or a hold exists; each refusal moves to the next service, and each grant stores the
 * token that service needs for release. wanted_ records whether the caller still wants a hold, so
 * a grant arriving after release() is dropped at once. settled() reports the final holder, None
 * when every service refused.
 */
#include "ui/desktop/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace ui {
namespace {

// The portal's flags: suspend (4) and idle (8).
constexpr uint kPortalSuspendAndIdle = 4 | 8;

// Builds the Inhibit call for one service; None, which ask() is never given, falls through to the
// screen-saver call.
QDBusMessage request(SleepInhibitor::Holder which, const QString& reason) {
    switch (which) {
        case SleepInhibitor::Holder::Portal: {
            QDBusMessage m = QDBusMessage::createMethodCall(
                "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                "org.freedesktop.portal.Inhibit", "Inhibit");
            // Empty parent-window id, the flags, and an options map carrying the reason; the reply
            // is a request object path.
            m << QString() << kPortalSuspendAndIdle << QVariantMap{{"reason", reason}};
            return m;
        }
        case SleepInhibitor::Holder::Logind: {
            QDBusMessage m =
                QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "Inhibit");
            // What to block, who, why, and block mode; the reply is a file descriptor that holds
            // the lock.
            m << QString("sleep:idle") << QString("Rezevud") << reason << QString("block");
            return m;
        }
        case SleepInhibitor::Holder::ScreenSaver:
        case SleepInhibitor::Holder::None:
            break;
    }
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver",
                                                    "/org/freedesktop/ScreenSaver",
                                                    "org.freedesktop.ScreenSaver", "Inhibit");
    m << QString("Rezevud") << reason;
    return m;
}

}  // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection session, QDBusConnection system, QObject* parent)
    : QObject(parent), session_(std::move(session)), system_(std::move(system)) {}

SleepInhibitor::~SleepInhibitor() {
    wanted_ = false;
    dropHold();
}

void SleepInhibitor::acquire(const QString& reason) {
    reason_ = reason;
    wanted_ = true;
    if (asking_ || holder_ != Holder::None) return;
    ask(Holder::Portal);
}

void SleepInhibitor::release() {
    wanted_ = false;
    dropHold();
}

void SleepInhibitor::ask(Holder which) {
    QDBusConnection& bus = which == Holder::Logind ? system_ : session_;
    // A missing bus counts as a refusal at once, so the chain can fall through several services
    // without waiting.
    if (!bus.isConnected()) return refused(which);
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request(which, reason_)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, which](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    granted(which, reply.arguments().constFirst());
                else
                    refused(which);
            });
}

void SleepInhibitor::granted(Holder which, const QVariant& answer) {
    asking_ = false;
    holder_ = which;
    if (which == Holder::Portal)
        portalRequest_ = answer.value<QDBusObjectPath>().path();
    else if (which == Holder::Logind)
        logindFd_ = answer.value<QDBusUnixFileDescriptor>();
    else
        screenSaverCookie_ = answer.toUInt();
    // The job ended while the request was on its way.
    if (!wanted_) dropHold();
    // Reports None when the hold was dropped just above.
    emit settled(holder_);
}

void SleepInhibitor::refused(Holder which) {
    asking_ = false;
    const Holder nextOne = which == Holder::Portal   ? Holder::Logind
                           : which == Holder::Logind ? Holder::ScreenSaver
                                                     : Holder::None;
    // Example: no portal and an unconnected system bus lead straight to the screen saver; a
    // release() meanwhile stops the chain and reports None.
    if (wanted_ && nextOne != Holder::None) return ask(nextOne);
    emit settled(Holder::None);
}

void SleepInhibitor::dropHold() {
    switch (holder_) {
        case Holder::Portal:
            // The portal lets go when its request object is closed; the reply is not awaited.
            session_.asyncCall(
                QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", portalRequest_,
                                               "org.freedesktop.portal.Request", "Close"));
            portalRequest_.clear();
            break;
        case Holder::Logind:
            // logind lets go when the last copy of its descriptor closes.
            logindFd_ = QDBusUnixFileDescriptor();
            break;
        case Holder::ScreenSaver: {
            QDBusMessage m = QDBusMessage::createMethodCall(
                "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                "org.freedesktop.ScreenSaver", "UnInhibit");
            m << screenSaverCookie_;
            session_.asyncCall(m);
            break;
        }
        case Holder::None:
            break;
    }
    // Reset for every holder, so a second call does nothing.
    holder_ = Holder::None;
}

}  // namespace ui
