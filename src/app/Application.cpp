#include "app/Application.h"

#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "app/HandOver.h"
#include "app/InstanceDetection.h"
#include "app/QuitOnSignal.h"
#include "cd/CdaInput.h"
#include "core/Diagnostics.h"
#include "player/PlaybackEngine.h"
#include "shell/DesktopIntegration.h"
#include "transcoder/MediaLibrary.h"

namespace app {
namespace {

void printArguments(const char* what, const ArgumentList& args) {
    std::printf("rezevud: %s: %zu argument(s)\n", what, args.size());
    for (const auto& arg : args) std::printf("rezevud:   %s\n", toUtf8(arg).c_str());
    std::fflush(stdout);
}

}  // namespace

Application::Application(SystemInfo system) : system_(system) {}

std::optional<int> Application::startUp(const std::vector<std::string>& args) {
    const std::u16string text = commandLineText(args);
    if (!text.empty()) pending_.append(text);
    const ArgumentList& list = pending_.list();
    if (list.size() == 2 && (list[0] == u"-install" || list[0] == u"-uninstall"))
        return shellCommand(toUtf8(list[0]), toUtf8(list[1]));

    programFile_ = programFileOf(static_cast<int>(getpid()));
    // The whole wait for the first instance is bounded: a first instance that lives but never
    // takes the hand-over must not keep this start waiting for ever.
    const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
    // A first instance that ends while this one waits for it is looked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int first = findFirstInstance();
        if (first == 0) {
            pending_.clear();
            return std::nullopt;
        }
        if (first == static_cast<int>(getpid())) return std::nullopt;
        std::optional<std::u16string> handed;
        if (!pending_.list().empty()) handed = text;
        switch (sendHandOver(handOverName(programFile_, first), first, programFile_, handed,
                             deadline)) {
            case HandOverResult::Delivered:
                return 0;
            case HandOverResult::FirstEnded:
                continue;
            case HandOverResult::NoAnswer:
                std::fprintf(stderr,
                             "rezevud: the running instance (process %d) did not answer within "
                             "%lld s; the command line was not handed over\n",
                             first, static_cast<long long>(kHandOverWait.count()));
                return 1;
            case HandOverResult::TooLong:
                std::fprintf(stderr,
                             "rezevud: the command line is too long to hand over to the running "
                             "instance (process %d)\n",
                             first);
                return 1;
        }
    }
    return std::nullopt;
}

shell::MediaTypes mediaLibraryTypes() {
    shell::MediaTypes media;
    if (mffmpg::initMediaLibrary()) {
        const mffmpg::InputTypes& types = mffmpg::supportedInputTypes();
        for (std::size_t i = 0; i < types.descriptions.size(); ++i)
            media.emplace_back(types.descriptions[i], types.extensions[i]);
    }
    return media;
}

int Application::shellCommand(const std::string& command, const std::string& path) {
    if (command == "-uninstall") return shell::uninstall(path, system_.code());
    return shell::install(path, system_.code(), mediaLibraryTypes());
}

int Application::run(const Windows& windows, const Splash& splash) {
    HandOverServer server([this](const std::optional<std::u16string>& text) {
        if (bringForward_) bringForward_();
        if (!text) {
            std::printf("rezevud: hand-over: no command line\n");
            std::fflush(stdout);
            return;
        }
        ArgumentList received;
        if (splitCommandLine(*text, received) < 0) {
            // Only this hand-over is dropped; what earlier ones left pending stays.
            std::printf("rezevud: hand-over: unterminated quotation mark, dropped\n");
            std::fflush(stdout);
            return;
        }
        pending_.append(*text);
        printArguments("hand-over", received);
    });
    const int pid = static_cast<int>(getpid());
    if (!server.listen(handOverName(programFile_, pid)))
        core::warning("app::Application::run", __LINE__,
                      "no hand-over socket: " + server.errorString().toStdString());

    if (splash) splash();
    // The media libraries, as at every start; a start that cannot have them ends silently.
    if (!mffmpg::initMediaLibrary()) return 1;
    if (system_.ntFamily()) cd::registerCdInput();  // CD tracks open like files
    // The player's sound output. Without it the program still converts; the player stays
    // silent and says why here.
    if (!player::PlaybackEngine::instance().startUp())
        core::warning("app::Application::run", __LINE__,
                      player::PlaybackEngine::instance().message());

    QuitOnSignal quit;
    std::printf("rezevud: running (process %d). Stop it with Ctrl+C or: kill %d\n", pid, pid);
    if (!pending_.list().empty()) printArguments("command line", pending_.list());
    std::fflush(stdout);

    {
        std::shared_ptr<void> session = windows ? windows(*this) : nullptr;
        // Building the windows lets events through: a signal may already have been taken.
        if (!quit.received()) QCoreApplication::exec();
    }
    server.close();
    exitSteps();
    return 0;
}

void Application::exitSteps() {
    // The sound output is the one process-wide service that must be stopped by hand; the codec
    // library holds nothing to release and the Qt application object goes with its owner.
    player::PlaybackEngine::instance().shutDown();
}

}  // namespace app
