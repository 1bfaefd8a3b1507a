// rezevud-play: plays files one after another through the player's engine, without a window.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Terminal.h"
#include "cd/CdaInput.h"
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

struct Options {
    int volume = 128;
    std::string preset;
    int start = 0;
    std::vector<std::string> files;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: rezevud-play [--volume 0-128] [--preset NAME] [--start SECONDS] FILE...\n"
                 "keys: space pause, left/right seek 10 s, n next, q quit\n"
                 "Without --preset the equalizer plays the program's saved \"Custom\" setting.\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "rezevud-play: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--volume") {
            const char* v = value("--volume");
            if (!v) return false;
            o.volume = std::atoi(v);
            if (o.volume < 0 || o.volume > 128) {
                std::fprintf(stderr, "rezevud-play: the volume runs from 0 to 128\n");
                return false;
            }
        } else if (arg == "--preset") {
            const char* v = value("--preset");
            if (!v) return false;
            o.preset = v;
            if (player::presetIndex(o.preset) < 0) {
                std::fprintf(stderr, "rezevud-play: no preset named \"%s\"; the presets are:\n", v);
                for (const auto& p : player::builtInPresets())
                    std::fprintf(stderr, "  %s\n", p.name.c_str());
                return false;
            }
        } else if (arg == "--start") {
            const char* v = value("--start");
            if (!v) return false;
            o.start = std::max(0, std::atoi(v));
        } else if (arg == "--") {
            for (++i; i < argc; ++i) o.files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "rezevud-play: unknown option %s\n", arg.c_str());
            return false;
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.files.empty()) {
        usage(stderr);
        return false;
    }
    return true;
}

std::string clockText(double seconds) {
    const int s = seconds < 0 ? 0 : static_cast<int>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The saved equalizer belongs to the desktop program, so read its settings file.
std::string programSettingsFile() {
    core::Settings own;
    return (std::filesystem::path(own.fileName()).parent_path() / "rezevud.ini").string();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;

    cd::registerCdInput();  // CD tracks of drives and disc images play like files
    player::PlaybackEngine& engine = player::PlaybackEngine::instance();
    if (!engine.startUp()) {
        std::fprintf(stderr, "rezevud-play: %s", engine.message().c_str());
        return 1;
    }
    engine.setVolume(options.volume);

    player::Equalizer& equalizer = player::Equalizer::instance();
    core::Settings settings(programSettingsFile());
    player::EqualizerControl control(settings, equalizer);
    control.start();
    if (!options.preset.empty()) control.choosePreset(player::presetIndex(options.preset));

    // The engine's hooks and events reach this thread as messages, as they reach the panel.
    msg::Obj inbox;
    std::mutex positionLock;
    double position = -1, duration = -1;
    engine.setEndHook([&] { inbox.post({}, "EndStreem"); });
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
