#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "QtApp.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::stringstream s;
        if (!e.is_directory()) s << std::ifstream(e.path(), std::ios::binary).rdbuf();
        out[fs::relative(e.path(), root).string()] = e.is_directory() ? "<dir>" : s.str();
    }
    return out;
}

// "-install"/"-uninstall" run before any window or instance logic, without a display.
TEST(ShellCommand, InstallAndUninstallEndTheProcessWithTheirResult) {
    testing_support::qtApp();
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "data" / "applications");
    std::ofstream(dir.path() / "data" / "applications" / "vlc.desktop") << "[Desktop Entry]\n";
    fs::create_directories(dir.path() / "config");
    std::ofstream(dir.path() / "config" / "mimeapps.list")
        << "[Default Applications]\naudio/mpeg=vlc.desktop;\n";
    const auto before = snapshot(dir.path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(REZEVUD_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    };

    EXPECT_EQ(run({"-install", "/usr/bin/rezevud"}), 0);
    std::stringstream entry;
    entry
        << std::ifstream(dir.path() / "data" / "applications" / "doduraz-rezevud.desktop").rdbuf();
    EXPECT_NE(entry.str().find("Exec=\"/usr/bin/rezevud\" %f"), std::string::npos);
    // The media library's formats reached the entry.
    EXPECT_NE(entry.str().find("audio/mpeg;"), std::string::npos);
    EXPECT_NE(entry.str().find("audio/x-wav;"), std::string::npos) << entry.str();
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "applications" / "doduraz-rezevud-list.desktop"));

    EXPECT_EQ(run({"-uninstall", "/usr/bin/rezevud"}), 0);
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
