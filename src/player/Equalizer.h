#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace player {

// The ten-band integer equalizer that shapes every block of sound just before the device.
// Each band is a one-octave resonator whose output, weighted by the band's gain, is added to the
// untouched input; with all gains at zero the sound passes through unchanged.
class Equalizer {
public:
    static constexpr int kBands = 10;
    static constexpr int kMaxChannels = 2;
    static constexpr std::array<int, kBands> kCentreHz = {60,   170,  310,   600,   1000,
                                                          3000, 6000, 12000, 14000, 16000};

    Equalizer();
    virtual ~Equalizer() = default;
    Equalizer(const Equalizer&) = delete;
    Equalizer& operator=(const Equalizer&) = delete;

    // The process-wide filter that the player runs.
    static Equalizer& instance();

    // Adopts a newly opened stream's rate and channel count (1 or 2), switches the filter on and
    // clears its history. Called while no audio callback runs, so it takes no lock.
    void configure(int sampleRate, int channels);

    // Band gain in decibels (-20 to 20); other bands are ignored. Takes the lock.
    void setGain(int band, int decibels);

    // Filters `frames` interleaved frames in place. The caller holds mutex() when another thread
    // may change gains at the same time.
    void run(std::int16_t* samples, int frames);

    void clearHistory();

    // Guards the gains and the filter run between the audio thread and the controls.
    std::mutex& mutex() { return lock_; }

    // Q15 gain of a decibel value: (0.001 g² + 0.0299995 g) × 32767, truncated.
    static int gainOf(int decibels);

    bool enabled() const { return enabled_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int gain(int band) const { return gain_[band]; }
    int alpha(int band) const { return alpha_[band]; }
    int beta(int band) const { return beta_[band]; }
    int gamma(int band) const { return gamma_[band]; }

private:
    void computeCoefficients();

    std::mutex lock_;
    bool enabled_ = false;
    int sampleRate_ = -1;
    int channels_ = 2;
    int i_ = 0, j_ = 2, k_ = 1;
    std::array<int, kBands> alpha_{}, beta_{}, gamma_{}, gain_{};
    // [band][channel][slot]
    std::int32_t x_[kBands][kMaxChannels][3]{};
    std::int32_t y_[kBands][kMaxChannels][3]{};
};

}  // namespace player
