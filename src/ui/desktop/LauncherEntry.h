#pragma once

#include <QDBusConnection>
#include <QString>

namespace ui {

// Progress on the program's dock or task-bar icon: the com.canonical.Unity.LauncherEntry
// "Update" signal that GNOME's docks and KDE's task manager read, naming the desktop entry.
class LauncherEntry {
public:
    static constexpr const char* kObjectPath = "/org/doduraz/Rezevud/LauncherEntry";
    static constexpr const char* kAppUri = "application://doduraz-rezevud.desktop";

    explicit LauncherEntry(QDBusConnection bus) : bus_(std::move(bus)) {}

    // `fraction` of the job done (0 to 1), `count` files still to go.
    void show(double fraction, int count);
    // No progress and no count on the icon.
    void clear();

private:
    void send(const QVariantMap& properties);

    QDBusConnection bus_;
};

}  // namespace ui
