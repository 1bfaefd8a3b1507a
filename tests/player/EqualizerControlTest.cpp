#include <gtest/gtest.h>

#include "core/Settings.h"
#include "player/EqualizerControl.h"
#include "support/TempDir.h"

namespace player {
namespace {

class EqualizerControlTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::string ini = dir.file("settings.ini");
    Equalizer eq;

    int stored(core::Settings& s, int band) {
        return s.getInt(core::Settings::kSection, EqualizerControl::settingKey(band), -999);
    }
};

TEST(EqualizerPresets, TableInListOrder) {
    const auto& presets = builtInPresets();
    ASSERT_EQ(presets.size(), 18u);
    EXPECT_EQ(presets[0].name, "Classical");
    EXPECT_EQ(presets[14].name, "Full Bass && Treble");
    EXPECT_EQ(presets[17].name, "Custom");
    EXPECT_EQ(presetIndex("Rock"), 8);
    EXPECT_EQ(presets[8].gains, (BandGains{8, 5, -6, -8, -4, 4, 9, 11, 11, 11}));
    EXPECT_EQ(presetIndex("rock"), -1);
    EXPECT_EQ(bandLabels()[0], "60Hz");
    EXPECT_EQ(bandLabels()[9], "16K");
}

TEST_F(EqualizerControlTest, StartReadsStoredPositionsAndMissingOnesAsZero) {
    core::Settings s(ini);
    s.writeInt("Settings", "Player_Equalizer_0", -6);
    s.writeInt("Settings", "Player_Equalizer_1", 1000);
    s.writeInt("Settings", "Player_Equalizer_9", 20);
    EqualizerControl control(s, eq);
    control.start();
    EXPECT_EQ(control.selectedPreset(), kCustomPreset);
    EXPECT_EQ(control.sliderPosition(0), -6);
    EXPECT_EQ(control.sliderPosition(1), 0);
    EXPECT_EQ(control.sliderPosition(5), 0);
    EXPECT_EQ(control.sliderPosition(9), 20);
    EXPECT_EQ(control.presets()[kCustomPreset].gains[0], 6);
    EXPECT_EQ(eq.gain(0), Equalizer::gainOf(6));
    EXPECT_EQ(eq.gain(9), Equalizer::gainOf(-20));
    EXPECT_EQ(eq.gain(1), 0);
}

TEST_F(EqualizerControlTest, MovingASliderRewritesCustomAndEveryEntry) {
    core::Settings s(ini);
    EqualizerControl control(s, eq);
    control.start();
    control.choosePreset(presetIndex("Pop"));
    control.moveSlider(3, -10);
    EXPECT_EQ(control.selectedPreset(), kCustomPreset);
    EXPECT_EQ(eq.gain(3), Equalizer::gainOf(10));
    // The other sliders still stand where "Pop" put them, and all of them are stored.
    const auto& pop = builtInPresets()[presetIndex("Pop")].gains;
    for (int b = 0; b < Equalizer::kBands; ++b) {
        int expected = b == 3 ? -10 : -pop[b];
        EXPECT_EQ(stored(s, b), expected) << b;
        EXPECT_EQ(control.presets()[kCustomPreset].gains[b], -expected) << b;
    }
}

TEST_F(EqualizerControlTest, UnmovedSliderWritesNothing) {
    core::Settings s(ini);
    EqualizerControl control(s, eq);
    control.start();
    control.moveSlider(2, 0);
    EXPECT_EQ(stored(s, 2), -999);
}

TEST_F(EqualizerControlTest, PresetIsNotStoredSoRestartRestoresCustom) {
    {
        core::Settings s(ini);
        EqualizerControl control(s, eq);
        control.start();
        control.moveSlider(0, -4);
        control.choosePreset(presetIndex("Rock"));
        EXPECT_EQ(control.sliderPosition(0), -8);
        EXPECT_EQ(eq.gain(0), Equalizer::gainOf(8));
        s.sync();
    }
    core::Settings s(ini);
    Equalizer fresh;
    EqualizerControl control(s, fresh);
    control.start();
    EXPECT_EQ(control.selectedPreset(), kCustomPreset);
    EXPECT_EQ(control.sliderPosition(0), -4);
    EXPECT_EQ(control.sliderPosition(6), 0);
    EXPECT_EQ(fresh.gain(0), Equalizer::gainOf(4));
}

TEST_F(EqualizerControlTest, ResetZeroesAndStoresCustom) {
    core::Settings s(ini);
    EqualizerControl control(s, eq);
    control.start();
    control.moveSlider(4, 7);
    control.choosePreset(presetIndex("Techno"));
    control.reset();
    EXPECT_EQ(control.selectedPreset(), kCustomPreset);
    for (int b = 0; b < Equalizer::kBands; ++b) {
        EXPECT_EQ(control.sliderPosition(b), 0);
        EXPECT_EQ(eq.gain(b), 0);
        EXPECT_EQ(stored(s, b), 0);
    }
}

}  // namespace
}  // namespace player
