/*
 * Sends each notice as an asynchronous Notify call and remembers the id from the reply, so that an
 * ActionInvoked signal, which the service broadcasts for every notice it shows, raises the window
 * only for the latest one of this program.
 */
#include "ui/desktop/JobNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace ui {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

JobNotice::JobNotice(QDBusConnection bus, std::function<void()> raise, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), raise_(std::move(raise)) {
    // Without a bus no signal is subscribed and show() sends nothing.
    if (bus_.isConnected())
        bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                     SLOT(actionInvoked(uint, QString)));
}

void JobNotice::show(const QString& summary, const QString& body) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // Notify arguments in order: application name, replaces-id 0 for a new notice, icon, summary,
    // body, action key/label pairs, hints, and expiry -1 for the server's default.
    call << QString("Rezevud") << uint(0) << QString("org.doduraz.Rezevud") << summary << body
         << QStringList{"default", "Show"}
         << QVariantMap{{"desktop-entry", QString("doduraz-rezevud")}} << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // A failed or empty reply keeps the previous id.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            lastId_ = reply.arguments().constFirst().toUInt();
    });
}

void JobNotice::actionInvoked(uint id, const QString& action) {
    // Only our own notice; its one action is "default" (shown as "Show", or the body).
    if (id == 0 || id != lastId_ || action != "default") return;
    if (raise_) raise_();
}

}  // namespace ui
