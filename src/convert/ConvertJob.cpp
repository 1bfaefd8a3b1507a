#include "convert/ConvertJob.h"

#include <memory>

#include "cd/lookup/LookupConfig.h"
#include "core/Message.h"
#include "core/MessageNames.h"
#include "core/Settings.h"
#include "export/CExpCodecPages.h"
#include "export/CExpFLAC.h"
#include "export/CExpGeneric.h"
#include "export/ExportFormats.h"

namespace convert {
namespace {

std::string joinedTexts(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Puts the format's options into its page; the usage error when one does not fit.
std::string applyFormatOptions(exporter::CPageDialog& page, const std::string& formatName,
                               const ConvertOptions& options) {
    auto* codecPage = dynamic_cast<exporter::CExpCodecPage*>(&page);
    auto* generic = dynamic_cast<exporter::CExpGeneric*>(&page);
    auto* flac = dynamic_cast<exporter::CExpFLAC*>(&page);
    auto notFor = [&](const char* option) {
        return std::string(option) + " does not apply to " + formatName;
    };
    if (options.bitrate) {
        if (!codecPage) return notFor("--bitrate");
        if (!codecPage->selectBitRateKbps(*options.bitrate)) {
            return "invalid bit rate '" + std::to_string(*options.bitrate) + "' (one of " +
                   joinedTexts(codecPage->bitRates()) + ")";
        }
    }
    if (options.codec) {
        if (!codecPage) return notFor("--codec");
        if (!codecPage->selectCodecNamed(*options.codec)) {
            return "invalid codec '" + *options.codec + "' for " + formatName + " (" +
                   joinedTexts(codecPage->codecTexts()) + ")";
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
            return "invalid sample rate '" + std::to_string(*options.rate) + "' (one of " +
                   joinedTexts(rates) + ")";
        }
    }
    if (options.channels) {
        if (!generic && !flac) return notFor("--channels");
        if (generic)
            generic->selectChannels(*options.channels - 1);
        else
            flac->selectChannels(*options.channels);  // entry 0 keeps the input's
    }
    return {};
}

}  // namespace

ConvertJob::ConvertJob(core::Settings& settings, exporter::JobObserver* observer)
    : settings_(settings),
      runner_(observer, &opener_),
      inputs_(ConvertInputs::libraryExtensions()),
      discs_(cd::LookupConfig::fromSettings(settings)) {
    opener_.init("rezevud-convert");
    runner_.loadSettings(settings);
}

std::string ConvertJob::configure(const ConvertOptions& options) {
    if (options.format) runner_.setFormatIndex(exporter::formatIndexOfKey(*options.format));
    const std::string error =
        applyFormatOptions(runner_.page(), exporter::formatKey(runner_.formatIndex()), options);
    if (!error.empty()) return error;
    if (options.priority) runner_.setPriorityIndex(*options.priority);
    runner_.setReplayGain(options.replayGain);
    const std::string output = options.output.value_or(settings_.setting("Audio_SavePath"));
    if (output.empty()) return "no output folder: give one with --output";
    runner_.setOutputFolder(output);
    return {};
}

void ConvertJob::addInputs(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (DiscNaming::isDrive(argument)) {
            discs_.addDisc(argument, inputs_.rows());
        } else {
            inputs_.add(argument);
        }
    }
    rows_ = inputs_.rows();
    for (const auto& [drive, picture] : discs_.coverPictures())
        runner_.setDiscCover(drive, picture);
}

bool ConvertJob::start() {
    return runner_.start(rows_, &settings_);
}

void ConvertJob::finish() {
    while (std::unique_ptr<msg::Message> message = opener_.takeNext()) {
        if (message->name == msg::names::END_CONVERSION) discs_.saveCover(message->text);
    }
}

bool ConvertJob::allConverted() const {
    return runner_.converted() == runner_.total() && inputs_.errors() == 0 && discs_.errors() == 0;
}

}  // namespace convert
