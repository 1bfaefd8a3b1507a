/*
 * Every update sends all four properties, so show() and clear() each set the icon's whole state.
 */
#include "ui/desktop/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>

namespace ui {

void LauncherEntry::show(double fraction, int count) {
    // Out-of-range input is bounded: fraction 1.4 shows as 1, count -3 as 0, and the badge appears
    // only for a count above 0.
    send({{"progress", std::clamp(fraction, 0.0, 1.0)},
          {"progress-visible", true},
          {"count", qlonglong(std::max(count, 0))},
          {"count-visible", count > 0}});
}

void LauncherEntry::clear() {
    send({{"progress", 0.0},
          {"progress-visible", false},
          {"count", qlonglong(0)},
          {"count-visible", false}});
}

void LauncherEntry::send(const QVariantMap& properties) {
    if (!bus_.isConnected()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, "com.canonical.Unity.LauncherEntry", "Update");
    signal << QString(kAppUri) << properties;
    bus_.send(signal);
}

}  // namespace ui
