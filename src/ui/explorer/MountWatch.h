#pragma once

#include <QObject>

class QSocketNotifier;

namespace ui {

// Volumes mounted or unmounted while the program runs. The kernel marks the mount table
// (/proc/self/mountinfo) with an exceptional condition after every change, so the watch
// sleeps in the event loop until one happens and then reports it as one signal.
class MountWatch : public QObject {
    Q_OBJECT
public:
    explicit MountWatch(QObject* parent = nullptr);
    ~MountWatch() override;
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // False where the mount table cannot be watched (no /proc): the roots then stay as made.
    bool watching() const { return notifier_ != nullptr; }

signals:
    void changed();

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ui
