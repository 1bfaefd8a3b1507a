#include "player/EqualizerPresets.h"

namespace player {

const std::array<std::string, Equalizer::kBands>& bandLabels() {
    static const std::array<std::string, Equalizer::kBands> labels = {
        "60Hz", "170", "310", "600", "1K", "3K", "6K", "12K", "14K", "16K"};
    return labels;
}

const std::array<EqualizerPreset, kPresetCount>& builtInPresets() {
    static const std::array<EqualizerPreset, kPresetCount> presets = {{
        {"Classical", {0, 0, 0, 0, 0, 0, -8, -8, -8, -10}},
        {"Club", {0, 0, 4, 6, 6, 6, 4, 0, 0, 0}},
        {"Dance", {10, 7, 2, 0, 0, -6, -8, -8, 0, 0}},
        {"Laptop speakers/headphones", {5, 11, 5, -4, -3, 2, 5, 10, 13, 15}},
        {"Large hall", {10, 10, 6, 6, 0, -5, -5, -5, 0, 0}},
        {"Party", {7, 7, 0, 0, 0, 0, 0, 0, 7, 7}},
        {"Pop", {-2, 5, 7, 8, 5, -1, -3, -3, -2, -2}},
        {"Reggae", {0, 0, -1, -6, 0, 7, 7, 0, 0, 0}},
        {"Rock", {8, 5, -6, -8, -4, 4, 9, 11, 11, 11}},
        {"Soft", {5, 2, -1, -3, -1, 4, 9, 10, 11, 12}},
        {"Ska", {-3, -5, -5, -1, 4, 6, 9, 10, 11, 10}},
        {"Full Bass", {10, 10, 10, 6, 2, -5, -9, -11, -11, -11}},
        {"Soft Rock", {4, 4, 2, -1, -5, -6, -4, -1, 3, 9}},
        {"Full Treble", {-10, -10, -10, -5, 3, 11, 16, 16, 16, 17}},
        {"Full Bass && Treble", {7, 6, 0, -8, -5, 2, 9, 11, 12, 12}},
        {"Live", {-5, 0, 4, 5, 6, 6, 4, 3, 3, 2}},
        {"Techno", {8, 6, 0, -6, -5, 0, 8, 10, 10, 9}},
        {"Custom", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    }};
    return presets;
}

int presetIndex(const std::string& name) {
    const auto& presets = builtInPresets();
    for (int i = 0; i < kPresetCount; ++i)
        if (presets[i].name == name) return i;
    return -1;
}

}  // namespace player
