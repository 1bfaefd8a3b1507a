/*
 * Wraps a Qt INI settings store. Values are addressed by "section/name" keys, and each read falls
 * back to a default when the key is absent or unreadable. Which file backs the store is chosen
 * either by the running program's name or by an explicit path.
 */
#include "core/Settings.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <filesystem>

namespace core {
namespace {

// For example, section "Settings" and name "x" give the key "Settings/x".
QString key(const std::string& section, const std::string& name) {
    return QString::fromStdString(section + "/" + name);
}

// The user's store of program `name`, the one place that decides where settings live.
std::unique_ptr<QSettings> userStore(const std::string& name) {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Doduraz",
                                       QString::fromStdString(name));
}

}  // namespace

std::string Settings::programName() {
    std::error_code ec;
    // The executable's path comes from the Linux /proc link. When that fails, the desktop
    // program's name is used instead.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "rezevud";
    // The stem drops the folder and extension: "/usr/bin/rezevud-convert" gives "rezevud-convert".
    return exe.stem().string();
}

std::string Settings::desktopProgramFile() {
    // A store is built only to ask for its file path; nothing is read from it or written to it.
    return userStore("rezevud")->fileName().toStdString();
}

Settings::Settings() : store_(userStore(programName())) {}

Settings::Settings(const std::string& iniPath)
    : store_(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {}

Settings::~Settings() = default;

std::string Settings::getString(const std::string& section, const std::string& name,
                                const std::string& fallback) const {
    QVariant v = store_->value(key(section, name));
    // Only an absent key gives the fallback. A present value is converted to text by QVariant.
    if (!v.isValid()) return fallback;
    return v.toString().toStdString();
}

void Settings::writeString(const std::string& section, const std::string& name,
                           const std::string& value) {
    store_->setValue(key(section, name), QString::fromStdString(value));
}

int Settings::getInt(const std::string& section, const std::string& name, int fallback) const {
    QVariant v = store_->value(key(section, name));
    if (!v.isValid()) return fallback;
    bool ok = false;
    int value = v.toInt(&ok);
    // A value that does not parse as an integer, such as "abc", also gives the fallback.
    return ok ? value : fallback;
}

void Settings::writeInt(const std::string& section, const std::string& name, int value) {
    store_->setValue(key(section, name), value);
}

std::optional<int> Settings::settingInt(const std::string& name) const {
    int value = getInt(kSection, name, kMissing);
    // A stored value of exactly 1000 reads the same as a missing key, so it gives nullopt.
    if (value == kMissing) return std::nullopt;
    return value;
}

std::vector<unsigned char> Settings::getBytes(const std::string& group,
                                              const std::string& name) const {
    QVariant v = store_->value(key(group, name));
    if (!v.isValid()) return {};
    QByteArray bytes = v.toByteArray();
    return {bytes.begin(), bytes.end()};
}

void Settings::writeBytes(const std::string& group, const std::string& name,
                          const std::vector<unsigned char>& value) {
    store_->setValue(key(group, name), QByteArray(reinterpret_cast<const char*>(value.data()),
                                                  static_cast<qsizetype>(value.size())));
}

void Settings::sync() {
    // Writes pending changes to the file and rereads changes made there by other processes.
    store_->sync();
}

std::string Settings::fileName() const {
    return store_->fileName().toStdString();
}

}  // namespace core
