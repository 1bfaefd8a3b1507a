#include "app/convert/ConvertCommand.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/convert/ConvertInputs.h"
#include "app/convert/ConvertOptions.h"
#include "app/convert/DiscNaming.h"
#include "app/convert/TerminalView.h"
#include "cd/CdaInput.h"
#include "cd/lookup/LookupConfig.h"
#include "core/MessageNames.h"
#include "core/Obj.h"
#include "core/Settings.h"
#include "export/CExpCodecPages.h"
#include "export/CExpFLAC.h"
#include "export/CExpGeneric.h"
#include "export/JobRunner.h"
#include "export/Priority.h"
#include "export/RowSource.h"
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

std::string joinedTexts(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Puts the format's options into its page; false (usage error written) when one does not fit.
bool applyFormatOptions(exporter::CPageDialog& page, const std::string& formatName,
                        const ConvertOptions& options) {
    auto* codecPage = dynamic_cast<exporter::CExpCodecPage*>(&page);
    auto* generic = dynamic_cast<exporter::CExpGeneric*>(&page);
    auto* flac = dynamic_cast<exporter::CExpFLAC*>(&page);
    auto notFor = [&](const char* option) {
        usageError(std::string(option) + " does not apply to " + formatName);
        return false;
    };
    if (options.bitrate) {
        if (!codecPage) return notFor("--bitrate");
        if (!codecPage->selectBitRateKbps(*options.bitrate)) {
            usageError("invalid bit rate '" + std::to_string(*options.bitrate) + "' (one of " +
                       joinedTexts(codecPage->bitRates()) + ")");
            return false;
        }
    }
    if (options.codec) {
        if (!codecPage) return notFor("--codec");
        if (!codecPage->selectCodecNamed(*options.codec)) {
            usageError("invalid codec '" + *options.codec + "' for " + formatName + " (" +
                       joinedTexts(codecPage->codecTexts()) + ")");
            return false;
        }
    }
    if (options.compressionLevel) {
        if (!flac) return notFor("--compression-level");
        flac->selectLevel(*options.compressionLevel);
    }
    if (options.rate) {
        if (!generic && !flac) return notFor("--rate");
        if (generic ? !generic->selectSampleRateHz(*options.rate)
                    : !flac->selectSampleRateHz(*options.rate)) {
            auto rates = generic ? exporter::CExpGeneric::sampleRateTexts()
                                 : std::vector<std::string>(
                                       exporter::CExpFLAC::sampleRateTexts().begin() + 1,
                                       exporter::CExpFLAC::sampleRateTexts().end());
            usageError("invalid sample rate '" + std::to_string(*options.rate) + "' (one of " +
                       joinedTexts(rates) + ")");
            return false;
        }
    }
    if (options.channels) {
        if (!generic && !flac) return notFor("--channels");
        if (generic)
            generic->selectChannels(*options.channels - 1);
        else
            flac->selectChannels(*options.channels);  // entry 0 keeps the input's
    }
    return true;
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

    // Told the job's common output folder, where a disc's cover goes.
    msg::Obj opener;
    opener.init("rezevud-convert");
    exporter::JobRunner runner(&view, &opener);
    runner.loadSettings(settings);
    if (options->format) runner.setFormatIndex(exporter::formatIndexOfKey(*options->format));
    if (!applyFormatOptions(runner.page(), exporter::formatKey(runner.formatIndex()), *options)) {
        return 2;
    }
    if (options->priority) runner.setPriorityIndex(*options->priority);
    runner.setReplayGain(options->replayGain);
    const std::string output = options->output.value_or(settings.setting("Audio_SavePath"));
    if (output.empty()) {
        usageError("no output folder: give one with --output");
        return 2;
    }
    runner.setOutputFolder(output);

    ConvertInputs inputs(ConvertInputs::libraryExtensions());
    DiscNaming discs(cd::LookupConfig::fromSettings(settings));
    for (const std::string& argument : options->inputs) {
        if (DiscNaming::isDrive(argument)) {
            discs.addDisc(argument, inputs.rows());
        } else {
            inputs.add(argument);
        }
    }
    exporter::RowList rows(std::move(inputs.rows()));
    for (const auto& [drive, picture] : discs.coverPictures()) runner.setDiscCover(drive, picture);

    int taken = 0;
    for (int row = 0; row < rows.rowCount(); ++row) taken += rows.isUnticked(row) ? 0 : 1;
    view.setWorkers(exporter::workerCount(runner.priorityIndex(), taken));
    // The signals reach this thread only: the workers and their codec threads keep them
    // blocked, and this loop is where the program can clean up and end.
    blockEndingSignals(SIG_BLOCK);
    const bool started = runner.start(rows, &settings);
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
    while (std::unique_ptr<msg::Message> message = opener.takeNext()) {
        if (message->name == msg::names::END_CONVERSION) discs.saveCover(message->text);
    }
    const bool allConverted =
        runner.converted() == runner.total() && inputs.errors() == 0 && discs.errors() == 0;
    return allConverted ? 0 : 1;
}

}  // namespace convert
