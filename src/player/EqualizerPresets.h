#pragma once

#include <array>
#include <string>

#include "player/Equalizer.h"

namespace player {

using BandGains = std::array<int, Equalizer::kBands>;  // decibels, band 0 (60 Hz) to 9 (16 kHz)

struct EqualizerPreset {
    std::string name;
    BandGains gains;
};

constexpr int kPresetCount = 18;
constexpr int kCustomPreset = kPresetCount - 1;

// The labels shown above the band sliders: "60Hz", "170", ... "16K".
const std::array<std::string, Equalizer::kBands>& bandLabels();

// The built-in presets in list order; the last row, "Custom", holds zeros here.
const std::array<EqualizerPreset, kPresetCount>& builtInPresets();

// The row of the preset named `name`, or -1.
int presetIndex(const std::string& name);

}  // namespace player
