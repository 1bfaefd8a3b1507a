#pragma once

#include <memory>

#include "app/PageSet.h"

namespace core {
class Settings;
}
namespace update {
class Update;
}
namespace ui {
class BrowserOpener;
class DriveWatcher;
class MainWindow;
class MprisService;
class JobAnnouncer;
class QtPrompt;
class Splash;
}  // namespace ui

namespace app {

class Application;

// The first instance's windows for the length of the event loop: the prompt on the
// user-interface thread, the splash, the main window with its tick running the pending
// arguments, the update check of the first tick, the drive watch, and a hand-over bringing
// the window forward. Destroyed before the exit steps.
class ProgramWindow : public PageSet {
public:
    // `splash`: the one shown since before the libraries started; made here when there is none.
    explicit ProgramWindow(Application& application, std::unique_ptr<ui::Splash> splash = {});
    ~ProgramWindow() override;

    ui::MainWindow& window() { return *window_; }

    // PageSet, for the pending-argument step.
    void showMaximized() override;
    int findPage(const std::string& name) override;
    void selectPage(int index) override;
    msg::Obj* pageEndpoint(int index) override;
    int openList(const std::string& path) override;
    void addMediaFiles(int index, const std::vector<std::string>& paths) override;

private:
    Application& application_;
    std::unique_ptr<ui::QtPrompt> prompt_;
    std::unique_ptr<core::Settings> settings_;
    std::unique_ptr<ui::BrowserOpener> browser_;
    std::unique_ptr<update::Update> update_;
    std::unique_ptr<ui::MainWindow> window_;
    std::unique_ptr<ui::DriveWatcher> drives_;
    std::unique_ptr<ui::MprisService> mpris_;
    std::unique_ptr<ui::JobAnnouncer> jobs_;
};

}  // namespace app
