#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transcoder/LoudnessMeter.h"
#include "transcoder/TagRewrite.h"

namespace exporter {

// A measured loudness (LUFS) with its sample peak (linear, full scale 1.0).
struct GainValues {
    double loudness = 0;
    double peak = 0;
};

// ReplayGain 2.0's gain text for a loudness: reference -18 LUFS, "-6.52 dB".
std::string replayGainText(double loudness);
// ReplayGain's peak text: "0.988553".
std::string replayPeakText(double peak);
// Opus's R128 gain for a loudness: Q7.8 fixed point relative to -23 LUFS, as a decimal integer.
std::string r128GainText(double loudness);

// Whether an output of this extension gets gain tags (WAV has no place for them).
bool holdsGainTags(const std::string& extension);

// The tags of one file: REPLAYGAIN_TRACK_GAIN and _PEAK, with an album also
// REPLAYGAIN_ALBUM_GAIN and _PEAK; Opus also R128_TRACK_GAIN (and R128_ALBUM_GAIN).
mffmpg::TagList gainTags(const std::string& extension, const GainValues& track,
                         const std::optional<GainValues>& album = std::nullopt);

// One finished file of an album folder, for its album's values and its album tags.
struct AlbumFile {
    std::string path;  // the final output
    std::string name;  // the display name, for the report
    std::unique_ptr<mffmpg::LoudnessMeter> meter;
    GainValues track;
    bool retag = true;  // false when its track tags could not be written either
};

// The album folders of one job, under the job's lock: how many of its items are still to come
// and the files of each that are done and measured.
struct AlbumFolder {
    int pending = 0;
    std::vector<AlbumFile> files;
};
using AlbumFolders = std::map<std::string, AlbumFolder>;

// The album's loudness and peak from its files' meters; nothing when none measured.
std::optional<GainValues> albumValues(const std::vector<const AlbumFile*>& files);

}  // namespace exporter
