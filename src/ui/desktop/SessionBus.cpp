/*
 * Only the variable's presence counts; its value is never parsed.
 */
#include "ui/desktop/SessionBus.h"

#include <QByteArray>
#include <QtGlobal>

namespace ui {

bool sessionBusAvailable() {
    return !qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty();
}

}  // namespace ui
