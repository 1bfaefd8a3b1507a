#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/Equalizer.h"

namespace player {
namespace {

std::vector<std::int16_t> tone(int rate, int channels, int frames, double hz, double amplitude) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[f * channels + c] =
                static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * f / rate));
    return samples;
}

double peak(const std::vector<std::int16_t>& samples, std::size_t from) {
    double p = 0;
    for (std::size_t i = from; i < samples.size(); ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

TEST(Equalizer, GainMapping) {
    const struct {
        int decibels;
        int gain;
    } cases[] = {{20, 32766}, {12, 16514},  {1, 1015},    {0, 0},
                 {-1, -950},  {-12, -7077}, {-20, -6553}, {-15, -7372}};
    for (const auto& c : cases) EXPECT_EQ(Equalizer::gainOf(c.decibels), c.gain) << c.decibels;
}

TEST(Equalizer, CoefficientsAt44100) {
    Equalizer eq;
    EXPECT_EQ(eq.sampleRate(), 44100);
    EXPECT_EQ(eq.alpha(0), 98);
    EXPECT_EQ(eq.beta(0), 32569);
    EXPECT_EQ(eq.gamma(0), 65334);
    EXPECT_EQ(eq.alpha(9), 12419);
    EXPECT_EQ(eq.beta(9), 7928);
    EXPECT_EQ(eq.gamma(9), -26490);
}

TEST(Equalizer, DisabledUntilConfiguredAndZeroGainsPassThrough) {
    Equalizer eq;
    for (int b = 0; b < Equalizer::kBands; ++b) eq.setGain(b, 12);
    auto input = tone(44100, 2, 4096, 440, 0.9);
    auto samples = input;
    eq.run(samples.data(), 4096);
    EXPECT_EQ(samples, input) << "a filter no stream has configured leaves the sound alone";

    for (int b = 0; b < Equalizer::kBands; ++b) eq.setGain(b, 0);
    eq.configure(44100, 2);
    eq.run(samples.data(), 4096);
    EXPECT_EQ(samples, input);
}

TEST(Equalizer, BoostedBandRaisesItsCentreOnly) {
    Equalizer eq;
    eq.configure(44100, 1);
    eq.setGain(4, 12);  // 1 kHz
    auto centre = tone(44100, 1, 44100, 1000, 0.25);
    auto far = tone(44100, 1, 44100, 60, 0.25);
    eq.run(centre.data(), 44100);
    eq.clearHistory();
    eq.run(far.data(), 44100);
    // At the centre the resonator passes the tone at unity, so +12 dB doubles it.
    EXPECT_NEAR(peak(centre, 22050) / (0.25 * 32767), 2.0, 0.05);
    EXPECT_NEAR(peak(far, 22050) / (0.25 * 32767), 1.0, 0.05);
}

TEST(Equalizer, BandsAboveHalfTheRateAreSkipped) {
    Equalizer eq;
    eq.configure(22050, 2);
    for (int b = 7; b < Equalizer::kBands; ++b) eq.setGain(b, 20);
    auto input = tone(22050, 2, 4096, 9000, 0.5);
    auto samples = input;
    eq.run(samples.data(), 4096);
    EXPECT_EQ(samples, input);

    eq.configure(44100, 2);
    eq.run(samples.data(), 4096);
    EXPECT_NE(samples, input) << "the same bands work at 44100 Hz";
}

TEST(Equalizer, MonoUsesOnlyTheFirstChannelsHistory) {
    Equalizer mono, stereo;
    mono.configure(44100, 1);
    stereo.configure(44100, 2);
    for (int b = 0; b < Equalizer::kBands; ++b) {
        mono.setGain(b, b - 5);
        stereo.setGain(b, b - 5);
    }
    auto one = tone(44100, 1, 2048, 300, 0.5);
    auto two = tone(44100, 2, 2048, 300, 0.5);
    for (std::size_t f = 0; f < 2048; ++f) two[f * 2 + 1] = 0;  // a silent right channel
    std::vector<std::int16_t> guarded = one;
    guarded.push_back(1234);
    mono.run(guarded.data(), 2048);
    stereo.run(two.data(), 2048);
    EXPECT_EQ(guarded.back(), 1234) << "mono run stays inside its frames";
    for (std::size_t f = 0; f < 2048; ++f) ASSERT_EQ(guarded[f], two[f * 2]) << f;
}

TEST(Equalizer, ClipsAtFullScale) {
    Equalizer eq;
    eq.configure(44100, 2);
    for (int b = 0; b < Equalizer::kBands; ++b) eq.setGain(b, 20);
    std::vector<std::int16_t> samples(8192);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 2 / 40) % 2 ? -32768 : 32767;  // a full-scale square wave
    eq.run(samples.data(), 4096);
    int highest = 0, lowest = 0;
    for (auto s : samples) {
        highest = std::max<int>(highest, s);
        lowest = std::min<int>(lowest, s);
    }
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(lowest, -32768);
}

}  // namespace
}  // namespace player
