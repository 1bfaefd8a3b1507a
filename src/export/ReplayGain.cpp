#include "export/ReplayGain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace exporter {
namespace {

constexpr double kReplayGainReference = -18.0;  // LUFS
constexpr double kR128Reference = -23.0;        // LUFS

std::string printed(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

bool isOpus(const std::string& extension) {
    std::string lower = extension;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".opus";
}

}  // namespace

std::string replayGainText(double loudness) {
    // Rounded first, so that a gain within half a hundredth of 0 reads "0.00", not "-0.00".
    const double gain = std::round((kReplayGainReference - loudness) * 100.0) / 100.0;
    return printed("%.2f dB", gain == 0.0 ? 0.0 : gain);
}

std::string replayPeakText(double peak) {
    return printed("%.6f", std::max(0.0, peak));
}

std::string r128GainText(double loudness) {
    const double q78 = std::round((kR128Reference - loudness) * 256.0);
    return std::to_string(static_cast<int>(std::clamp(q78, -32768.0, 32767.0)));
}

bool holdsGainTags(const std::string& extension) {
    std::string lower = extension;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower != ".wav";
}

mffmpg::TagList gainTags(const std::string& extension, const GainValues& track,
                         const std::optional<GainValues>& album) {
    mffmpg::TagList tags{{"REPLAYGAIN_TRACK_GAIN", replayGainText(track.loudness)},
                         {"REPLAYGAIN_TRACK_PEAK", replayPeakText(track.peak)}};
    if (album) {
        tags.emplace_back("REPLAYGAIN_ALBUM_GAIN", replayGainText(album->loudness));
        tags.emplace_back("REPLAYGAIN_ALBUM_PEAK", replayPeakText(album->peak));
    }
    if (isOpus(extension)) {
        tags.emplace_back("R128_TRACK_GAIN", r128GainText(track.loudness));
        if (album) tags.emplace_back("R128_ALBUM_GAIN", r128GainText(album->loudness));
    }
    return tags;
}

std::optional<GainValues> albumValues(const std::vector<const AlbumFile*>& files) {
    std::vector<const mffmpg::LoudnessMeter*> meters;
    GainValues values;
    for (const AlbumFile* f : files) {
        if (!f->meter) continue;
        meters.push_back(f->meter.get());
        values.peak = std::max(values.peak, f->track.peak);
    }
    std::optional<double> loudness = mffmpg::LoudnessMeter::integratedLoudness(meters);
    if (!loudness) return std::nullopt;
    values.loudness = *loudness;
    return values;
}

}  // namespace exporter
