#include "app/convert/ConvertCommand.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/convert/ConvertOptions.h"
#include "app/convert/TerminalView.h"
#include "cd/CdaInput.h"
#include "convert/ConvertJob.h"
#include "core/Settings.h"
#include "export/JobRunner.h"
#include "export/Priority.h"
#include "export/TemporaryOutput.h"
#include "transcoder/MediaLibrary.h"

#ifndef REZEVUD_VERSION
#define REZEVUD_VERSION "unknown"
#endif

namespace convert {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> endingSignal{0};

// The first Ctrl-C stops the job; a second one, SIGTERM and SIGHUP (the terminal closed) end
// the program once its unfinished outputs are gone.
extern "C" void onSignal(int number) {
    if (number == SIGINT && !interrupted.exchange(true)) return;
    endingSignal = number;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void blockEndingSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int number : kEndingSignals) sigaddset(&set, number);
    pthread_sigmask(how, &set, nullptr);
}

[[noreturn]] void endOnSignal(int number) {
    exporter::removeAllTemporaryOutputs();
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);  // not reached: the default action ends the program
}

}  // namespace

int runConvertCommand(int argc, char** argv) {
    std::optional<ConvertOptions> options = parseOptions(argc, argv);
    if (!options) return 2;
    if (options->help) {
        std::fputs(helpText(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("rezevud-convert %s\n", REZEVUD_VERSION);
        return 0;
    }
    if (options->inputs.empty()) {
        usageError("no input files");
        return 2;
    }

    // A file-size limit makes writes fail (and the file fail) instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    mffmpg::initMediaLibrary();
    cd::registerCdInput();  // ".cda" tracks of drives and disc images
    core::Settings settings(core::Settings::desktopProgramFile());

    const Overwrite overwrite =
        options->overwrite.value_or(isatty(STDIN_FILENO) ? Overwrite::Ask : Overwrite::Never);
    TerminalView view(overwrite, isatty(STDERR_FILENO));
    core::UserPrompt* previousPrompt = core::setPrompt(&view);
    struct RestorePrompt {
        core::UserPrompt* previous;
        ~RestorePrompt() { core::setPrompt(previous); }
    } restorePrompt{previousPrompt};

    ConvertJob job(settings, &view);
    if (const std::string error = job.configure(*options); !error.empty()) {
        usageError(error);
        return 2;
    }
    job.addInputs(options->inputs);
    exporter::JobRunner& runner = job.runner();
    view.setWorkers(
        exporter::workerCount(runner.priorityIndex(), static_cast<std::size_t>(job.takenRows())));
    // The signals reach this thread only: the workers and their codec threads keep them
    // blocked, and this loop is where the program can clean up and end.
    blockEndingSignals(SIG_BLOCK);
    const bool started = job.start();
    // Without SA_RESTART, so that a signal also ends a pending overwrite question (as "no").
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : kEndingSignals) sigaction(number, &action, nullptr);
    blockEndingSignals(SIG_UNBLOCK);
    if (!started) return 1;

    bool stopping = false;
    while (runner.running()) {
        if (const int number = endingSignal.load()) endOnSignal(number);
        if (interrupted && !stopping) {
            stopping = true;
            runner.stop();
        }
        runner.waitAndTick(std::chrono::milliseconds(20));
    }
    if (const int number = endingSignal.load()) endOnSignal(number);
    for (int number : kEndingSignals) std::signal(number, SIG_DFL);
    job.finish();
    return job.allConverted() ? 0 : 1;
}

}  // namespace convert
