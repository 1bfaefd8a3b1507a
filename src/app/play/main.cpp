// rezevud-play: plays files one after another through the player's engine, without a window.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlayOptions.h"
#include "Terminal.h"
#include "cd/CdaInput.h"
#include "core/MessageNames.h"
#include "core/Obj.h"
#include "core/Settings.h"
#include "player/EqualizerControl.h"
#include "player/PlaybackEngine.h"
#include "player/PlayerThread.h"

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted = true;
}

std::string clockText(double seconds) {
    const int s = seconds < 0 ? 0 : static_cast<int>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<play::PlayOptions> parsed = play::parseOptions(argc, argv);
    if (!parsed) return 2;
    const play::PlayOptions& options = *parsed;
    if (options.help) {
        std::fputs(play::helpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("rezevud-play %s\n", REZEVUD_VERSION);
        return 0;
    }

    cd::registerCdInput();  // CD tracks of drives and disc images play like files
    player::PlaybackEngine& engine = player::PlaybackEngine::instance();
    if (!engine.startUp()) {
        std::fprintf(stderr, "rezevud-play: %s", engine.message().c_str());
        return 1;
    }
    engine.setVolume(options.volume);

    player::Equalizer& equalizer = player::Equalizer::instance();
    // The saved equalizer belongs to the desktop program.
    core::Settings settings(core::Settings::desktopProgramFile());
    player::EqualizerControl control(settings, equalizer);
    control.start();
    if (!options.preset.empty()) control.choosePreset(player::presetIndex(options.preset));

    // The engine's hooks and events reach this thread as messages, as they reach the panel.
    msg::Obj inbox;
    std::mutex positionLock;
    double position = -1, duration = -1;
    engine.setEndHook([&] { inbox.post({}, msg::names::EndStreem); });
    engine.setPositionHook([&](double p, double d) {
        std::lock_guard guard(positionLock);
        position = p;
        duration = d;
    });
    engine.setEventObserver([&](const player::HandledEvent& e) {
        if (e.number == player::kCloseEvent && e.reason == player::CloseReason::Failed && !e.stale)
            inbox.post(engine.message(), "Failed");
    });

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int status = 0;
    {
        play::Terminal terminal;
        player::PlayerThread thread(engine);
        thread.start();

        std::size_t index = 0;
        auto playCurrent = [&] {
            {
                std::lock_guard guard(positionLock);
                position = duration = -1;
            }
            std::printf("%s%s\n", terminal.interactive() ? "\r\x1b[K" : "",
                        options.files[index].c_str());
            engine.open(options.files[index]);
            if (index == 0 && options.start > 0) engine.seek(options.start);
        };
        auto advance = [&] {
            if (++index >= options.files.size()) return false;
            playCurrent();
            return true;
        };
        playCurrent();

        int shown = -1;
        bool running = true;
        while (running && !interrupted) {
            const play::Terminal::Key key = terminal.next(100);
            switch (key) {
                case play::Terminal::Pause:
                    engine.togglePause();
                    break;
                case play::Terminal::Back:
                case play::Terminal::Forward: {
                    double now;
                    {
                        std::lock_guard guard(positionLock);
                        now = position;
                    }
                    if (now >= 0) {
                        const int step = key == play::Terminal::Forward ? 10 : -10;
                        engine.seek(std::max(0, static_cast<int>(now) + step));
                    }
                    break;
                }
                case play::Terminal::Next:
                    engine.close();
                    running = advance();
                    break;
                case play::Terminal::Quit:
                    running = false;
                    break;
                case play::Terminal::None:
                    break;
            }
            while (auto m = inbox.takeNext()) {
                if (m->name == "Failed") {
                    std::fprintf(stderr, "%s%s", terminal.interactive() ? "\r\x1b[K" : "",
                                 m->text.c_str());
                    status = 1;
                }
                if (running) running = advance();
            }
            double p, d;
            {
                std::lock_guard guard(positionLock);
                p = position;
                d = duration;
            }
            if (d >= 0 && static_cast<int>(p) != shown) {
                shown = static_cast<int>(p);
                std::printf("%s%s / %s%s", terminal.interactive() ? "\r" : "", clockText(p).c_str(),
                            clockText(d).c_str(), terminal.interactive() ? "" : "\n");
                std::fflush(stdout);
            }
        }
        if (terminal.interactive()) std::printf("\n");
        thread.stop();
    }
    engine.setEventObserver(nullptr);
    engine.setEndHook(nullptr);
    engine.setPositionHook(nullptr);
    engine.shutDown();
    return interrupted ? 130 : status;
}
