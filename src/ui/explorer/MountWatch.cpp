#include "ui/explorer/MountWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace ui {

MountWatch::MountWatch(QObject* parent) : QObject(parent) {
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Each poll of the table acknowledges the change it reports, so nothing needs reading.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MountWatch::changed);
}

MountWatch::~MountWatch() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace ui
