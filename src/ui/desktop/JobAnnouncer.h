#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>

namespace ui {

class JobNotice;
class LauncherEntry;
class SleepInhibitor;

// What the desktop hears of a conversion or extraction job: no suspend while it runs, its
// progress on the dock icon, and a notification when it ends while the program is not the
// active window.
class JobAnnouncer : public QObject {
    Q_OBJECT
public:
    struct Window {
        std::function<bool()> active;  // one of the program's windows has the focus
        std::function<void()> raise;
    };

    JobAnnouncer(QDBusConnection session, QDBusConnection system, Window window,
                 QObject* parent = nullptr);
    ~JobAnnouncer() override;

    void started();
    // `fraction` of the job done; `filesLeft` files still to convert.
    void progress(double fraction, int filesLeft);
    void ended(int converted, int failed, int total);

    SleepInhibitor& inhibitor() { return *inhibitor_; }
    JobNotice& notice() { return *notice_; }

private:
    Window window_;
    std::unique_ptr<SleepInhibitor> inhibitor_;
    std::unique_ptr<LauncherEntry> launcher_;
    std::unique_ptr<JobNotice> notice_;
    bool running_ = false;
};

}  // namespace ui
