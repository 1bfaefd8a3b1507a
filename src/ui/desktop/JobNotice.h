#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace ui {

// The desktop notification that says a job has ended (org.freedesktop.Notifications), with the
// program's icon; clicking it brings the window forward. Asynchronous: a missing or vanished
// notification service costs nothing.
class JobNotice : public QObject {
    Q_OBJECT
public:
    JobNotice(QDBusConnection bus, std::function<void()> raise, QObject* parent = nullptr);

    void show(const QString& summary, const QString& body);

    // The id the service gave the last notice (0 until it answers).
    uint lastId() const { return lastId_; }

private slots:
    void actionInvoked(uint id, const QString& action);

private:
    QDBusConnection bus_;
    std::function<void()> raise_;
    uint lastId_ = 0;
};

}  // namespace ui
