#pragma once

#include <array>
#include <string>

#include "player/EqualizerPresets.h"

namespace core {
class Settings;
}

namespace player {

// The equalizer's controls without widgets: ten slider positions (-20 at the top = +20 dB),
// the preset list with its selection, and Reset. The user's own setting is the "Custom" row,
// kept in the settings as "Player_Equalizer_<band>" = slider position.
class EqualizerControl {
public:
    EqualizerControl(core::Settings& settings, Equalizer& equalizer);

    // Fills "Custom" from the stored entries (absent or 1000 reads as 0), selects it, and
    // applies it to the sliders and the filter.
    void start();

    // A band slider now stands at `position`; nothing happens when it has not moved. The
    // setting becomes "Custom" and is stored.
    void moveSlider(int band, int position);

    // Shows and applies a preset row; the stored "Custom" setting is left as it is.
    void choosePreset(int row);

    // Zeroes and stores "Custom", then applies it.
    void reset();

    int selectedPreset() const { return selected_; }
    int sliderPosition(int band) const { return positions_[band]; }
    const std::array<EqualizerPreset, kPresetCount>& presets() const { return presets_; }

    static std::string settingKey(int band);

private:
    void applyRow(int row);

    core::Settings& settings_;
    Equalizer& equalizer_;
    std::array<EqualizerPreset, kPresetCount> presets_;
    std::array<int, Equalizer::kBands> positions_{};
    int selected_ = kCustomPreset;
};

}  // namespace player
