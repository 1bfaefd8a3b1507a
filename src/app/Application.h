#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PendingArguments.h"
#include "app/SystemInfo.h"
#include "shell/DesktopIntegration.h"

namespace app {

// The life of the process: classifies the system, splits the command line, carries out
// "-install"/"-uninstall", keeps a single instance (a second start hands its command line to
// the first and ends), runs the program and releases what it set up.
// The media library's input formats as the desktop integration registers them; empty when the
// library cannot start.
shell::MediaTypes mediaLibraryTypes();

class Application {
public:
    // How long a second start waits in all for the first instance to take its command line.
    static constexpr std::chrono::seconds kHandOverWait{10};

    explicit Application(SystemInfo system = SystemInfo());

    // The steps before any window. Returns the exit code when the process must end now
    // (shell registration done, the command line handed to the first instance, or that
    // instance not answering in time: 1, with a message on standard error).
    std::optional<int> startUp(const std::vector<std::string>& args);

    // What lives for the length of the event loop (the program's windows), made once the media
    // libraries are ready and released before the exit steps.
    using Windows = std::function<std::shared_ptr<void>(Application&)>;

    // What the user sees while the libraries start (the splash): shown once the hand-overs are
    // listened for, before the media libraries and the player's sound output start.
    using Splash = std::function<void()>;

    // Runs as the first instance: listens for hand-overs, shows the splash, starts the
    // libraries and runs the event loop until the program is told to quit, then the exit
    // steps. Needs the Qt application object.
    int run(const Windows& windows = {}, const Splash& splash = {});

    // Asked for by every second start: the main window, once it exists, shows itself maximised
    // and comes to the front here.
    void setBringForward(std::function<void()> hook) { bringForward_ = std::move(hook); }

    const SystemInfo& system() const { return system_; }
    PendingArguments& pending() { return pending_; }

private:
    int shellCommand(const std::string& command, const std::string& path);
    void exitSteps();

    SystemInfo system_;
    PendingArguments pending_;
    std::string programFile_;
    std::function<void()> bringForward_;
};

}  // namespace app
