#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <memory>

namespace testing_support {

// A bus daemon of the test's own, so that nothing reaches the user's session. Empty address
// when the machine has no dbus-daemon.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) return;
        process_ = std::make_unique<QProcess>();
        process_->start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!process_->waitForStarted() || !process_->waitForReadyRead(20000)) return;
        address_ = QString::fromUtf8(process_->readLine()).trimmed();
    }
    ~PrivateBus() {
        if (!process_) return;
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished();
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

private:
    std::unique_ptr<QProcess> process_;
    QString address_;
};

}  // namespace testing_support
