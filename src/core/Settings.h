#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace core {

// The per-user settings store: sections of string and integer values in an INI file under the
// user's XDG config folder (organisation "Doduraz", application = the program file's name).
class Settings {
public:
    static constexpr const char* kSection = "Settings";
    // Integer reads pass this default and treat it as "missing".
    static constexpr int kMissing = 1000;

    // The store of this program.
    Settings();
    // A store in an explicit INI file (tests, tools).
    explicit Settings(const std::string& iniPath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    std::string getString(const std::string& section, const std::string& key,
                          const std::string& fallback = {}) const;
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    int getInt(const std::string& section, const std::string& key, int fallback) const;
    void writeInt(const std::string& section, const std::string& key, int value);

    // A string of the "Settings" section with an empty default.
    std::string setting(const std::string& key) const { return getString(kSection, key); }
    // An integer of the "Settings" section, read with the 1000 default; nullopt when missing.
    std::optional<int> settingInt(const std::string& key) const;

    // Raw bytes under a group path such as "UpdateInfo/<product id>".
    std::vector<unsigned char> getBytes(const std::string& group, const std::string& key) const;
    void writeBytes(const std::string& group, const std::string& key,
                    const std::vector<unsigned char>& value);

    void sync();
    std::string fileName() const;

    // The file name of the running program without folder and extension ("rezevud").
    static std::string programName();
    // The desktop program's settings file, which the command-line programs share: whatever
    // they are called, they read the window's choices.
    static std::string desktopProgramFile();

private:
    std::unique_ptr<QSettings> store_;
};

}  // namespace core
