#include "player/EqualizerControl.h"

#include "core/Settings.h"

namespace player {

EqualizerControl::EqualizerControl(core::Settings& settings, Equalizer& equalizer)
    : settings_(settings), equalizer_(equalizer), presets_(builtInPresets()) {}

std::string EqualizerControl::settingKey(int band) {
    return "Player_Equalizer_" + std::to_string(band);
}

void EqualizerControl::start() {
    selected_ = kCustomPreset;
    for (int b = 0; b < Equalizer::kBands; ++b) {
        int position = settings_.settingInt(settingKey(b)).value_or(0);
        presets_[kCustomPreset].gains[b] = -position;
        positions_[b] = position;
        equalizer_.setGain(b, -position);
    }
}

void EqualizerControl::moveSlider(int band, int position) {
    if (band < 0 || band >= Equalizer::kBands || positions_[band] == position) return;
    positions_[band] = position;
    equalizer_.setGain(band, -position);
    selected_ = kCustomPreset;
    for (int b = 0; b < Equalizer::kBands; ++b) {
        presets_[kCustomPreset].gains[b] = -positions_[b];
        settings_.writeInt(core::Settings::kSection, settingKey(b), positions_[b]);
    }
}

void EqualizerControl::choosePreset(int row) {
    if (row < 0 || row >= kPresetCount) return;
    selected_ = row;
    applyRow(row);
}

void EqualizerControl::reset() {
    selected_ = kCustomPreset;
    for (int b = 0; b < Equalizer::kBands; ++b) {
        presets_[kCustomPreset].gains[b] = 0;
        settings_.writeInt(core::Settings::kSection, settingKey(b), 0);
    }
    applyRow(kCustomPreset);
}

void EqualizerControl::applyRow(int row) {
    for (int b = 0; b < Equalizer::kBands; ++b) {
        int gain = presets_[row].gains[b];
        positions_[b] = -gain;
        equalizer_.setGain(b, gain);
    }
}

}  // namespace player
