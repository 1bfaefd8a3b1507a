// CPU of the whole program while its player plays a 60-second stereo MP3 with the equalizer on
// ("Rock") and the waveform shown: the main window on whatever screen Qt has (offscreen by
// default, or Xvfb), the panel in the converter page's "Player" tab, SDL's dummy sound output at
// real-time pace. Prints user+sys seconds of CPU per second of audio against the target 0.02,
// and, as the reference measured in the same process, the same window sitting idle for as long.
//
//   bench_player_cpu [seconds]     (default 60)
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../player/Mp3Fixture.h"
#include "core/BusyFlag.h"
#include "core/Settings.h"
#include "player/EqualizerPresets.h"
#include "player/PanelState.h"
#include "player/PlaybackEngine.h"
#include "transcoder/MediaLibrary.h"
#include "ui/ConverterPage.h"
#include "ui/ItemListModel.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompt.h"
#include "ui/player/PlayerPanel.h"
#include "ui/player/WaveformView.h"

namespace {

constexpr double kTarget = 0.02;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Runs the event loop, as the program does, until `done` holds (looked at every 50 ms) or
// `limitMs` passes.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    bool held = done();
    if (held) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > limitMs) loop.quit();
    });
    check.start(50);
    loop.exec();
    return held;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication qt(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    if (!mffmpg::initMediaLibrary()) return 1;

    QTemporaryDir work;
    const std::string mp3 = work.filePath("music.mp3").toStdString();
    const int rate = 44100;
    const std::vector<std::int16_t> samples = musicSamples(rate, seconds);
    if (!writeMp3(mp3, rate, 2, samples)) {
        std::fprintf(stderr, "could not encode %s\n", mp3.c_str());
        return 1;
    }

    player::PlaybackEngine& engine = player::PlaybackEngine::instance();
    if (!engine.startUp()) {
        std::fprintf(stderr, "%s", engine.message().c_str());
        return 1;
    }
    ui::QtPrompt prompt;
    core::setPrompt(&prompt);
    core::Settings settings(work.filePath("settings.ini").toStdString());
    int result = 1;
    {
        ui::MainWindow window(settings, 29);
        window.show();
        if (!runUntil([&] { return !window.startupPending() && !core::isBusy(); }, 10000)) return 1;
        if (QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
        auto* page = static_cast<ui::ConverterPage*>(window.page(window.findPage("Audio")));
        std::vector<ui::ItemListModel::Row> rows(1);
        rows[0].texts[2] = "Music";
        rows[0].texts[6] = QString::fromStdString(mp3);
        page->model().appendRows(std::move(rows));
        ui::PlayerPanel* panel = window.player();
        const int rock = player::presetIndex("Rock");
        panel->presetList()->setCurrentIndex(rock);
        emit panel->presetList()->activated(rock);

        // The reference: the same window, idle, for the same time.
        QElapsedTimer idleClock;
        idleClock.start();
        double before = cpuSeconds();
        runUntil([] { return false; }, seconds * 1000);
        const double idle = (cpuSeconds() - before) / (idleClock.elapsed() / 1000.0);

        QElapsedTimer wall;
        page->play();
        runUntil([&] { return panel->state().position() >= 0; }, 10000);
        wall.start();
        before = cpuSeconds();
        const double startPosition = panel->state().position();
        double lastPosition = startPosition;
        const bool ended = runUntil(
            [&] {
                if (panel->state().position() >= 0) lastPosition = panel->state().position();
                return !engine.hasStream() && panel->currentRow() == -1;
            },
            (seconds + 30) * 1000);
        const double playing = cpuSeconds() - before;
        const double audio = std::max(lastPosition - startPosition, 0.001);
        const double perSecond = playing / audio;

        std::printf(
            "audio: %d s stereo 44100 Hz MP3, equalizer \"Rock\", waveform 160x120 shown, "
            "platform %s\n",
            seconds, qPrintable(QGuiApplication::platformName()));
        std::printf("played %.1f s of audio in %.1f s%s\n", audio, wall.elapsed() / 1000.0,
                    ended ? "" : " (did not reach the end)");
        std::printf(
            "whole program while playing: %.4f s CPU per s of audio (target %.2f, "
            "ratio %.2f)\n",
            perSecond, kTarget, perSecond / kTarget);
        std::printf("reference, idle window:      %.4f s CPU per s\n", idle);
        std::printf("playing over idle:           %.4f s CPU per s of audio\n", perSecond - idle);
        result = ended ? 0 : 1;
        core::setBusy(false);
    }
    core::setPrompt(nullptr);
    engine.shutDown();
    return result;
}
