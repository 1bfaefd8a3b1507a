/*
 * Ties a job's lifetime to three desktop signals: started() takes a sleep hold and puts an empty
 * progress bar on the icon, progress() updates it, and ended() drops both and posts a notice only
 * when no window of the program is active.
 */
#include "ui/desktop/JobAnnouncer.h"

#include "ui/desktop/JobNotice.h"
#include "ui/desktop/LauncherEntry.h"
#include "ui/desktop/SleepInhibitor.h"

namespace ui {

JobAnnouncer::JobAnnouncer(QDBusConnection session, QDBusConnection system, Window window,
                           QObject* parent)
    : QObject(parent),
      window_(std::move(window)),
      inhibitor_(std::make_unique<SleepInhibitor>(session, system)),
      launcher_(std::make_unique<LauncherEntry>(session)),
      notice_(std::make_unique<JobNotice>(session, window_.raise)) {}

JobAnnouncer::~JobAnnouncer() {
    // A job cut short by the program's end leaves no progress on the icon (the inhibitor goes
    // with its holder).
    if (running_) launcher_->clear();
}

void JobAnnouncer::started() {
    running_ = true;
    inhibitor_->acquire(QStringLiteral("Converting files"));
    // A count of 0 keeps the count badge hidden while the bar shows.
    launcher_->show(0, 0);
}

void JobAnnouncer::progress(double fraction, int filesLeft) {
    launcher_->show(fraction, filesLeft);
}

void JobAnnouncer::ended(int converted, int failed, int total) {
    running_ = false;
    inhibitor_->release();
    launcher_->clear();
    // An unset active function counts as inactive, so the notice is shown.
    if (window_.active && window_.active()) return;
    notice_->show(QString("Files Converted successful: %1/%2").arg(converted).arg(total),
                  QString("Files Not Converted: %1/%2").arg(failed).arg(total));
}

}  // namespace ui
