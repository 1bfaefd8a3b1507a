#include "player/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
// The square of the gain 1/√2 at the band edges, and its multiples, as the filter design uses them.
constexpr double kH = 0.4999999999999999;
constexpr double kTwoH = 0.9999999999999998;
constexpr double kQuarterH = 0.12499999999999997;
constexpr double kHalfH = 0.24999999999999994;

// The smaller root of a·x² + b·x + c = 0, computed the numerically stable way.
double smallerRoot(double a, double b, double c) {
    double d = b * b - 4.0 * a * c;
    if (d > 0.0) {
        double sq = std::sqrt(d);
        if (b != 0.0) {
            double q = -0.5 * (b + (b > 0.0 ? sq : -sq));
            return std::min(q / a, c / q);
        }
        double r = std::fabs(sq * 0.5 / a);
        return -r;
    }
    return -0.5 * b / a;
}

}  // namespace

Equalizer::Equalizer() {
    computeCoefficients();  // sample rate -1 leaves them zero until a rate is set
    sampleRate_ = 44100;
    computeCoefficients();
    clearHistory();
}

Equalizer& Equalizer::instance() {
    static Equalizer equalizer;
    return equalizer;
}

void Equalizer::configure(int sampleRate, int channels) {
    if (sampleRate != sampleRate_) {
        sampleRate_ = sampleRate;
        computeCoefficients();
    }
    channels_ = std::clamp(channels, 1, kMaxChannels);
    enabled_ = true;
    clearHistory();
}

void Equalizer::setGain(int band, int decibels) {
    if (band < 0 || band >= kBands) return;
    int value = gainOf(decibels);
    std::lock_guard guard(lock_);
    gain_[band] = value;
}

int Equalizer::gainOf(int decibels) {
    double g = decibels;
    return static_cast<int>((0.001 * g * g + 0.0299995 * g) * 32767.0);
}

void Equalizer::clearHistory() {
    std::memset(x_, 0, sizeof x_);
    std::memset(y_, 0, sizeof y_);
    i_ = 0;
    j_ = 2;
    k_ = 1;
}

void Equalizer::computeCoefficients() {
    if (sampleRate_ <= 0) return;
    const double fs = sampleRate_;
    for (int b = 0; b < kBands; ++b) {
        const double f0 = kCentreHz[b];
        const double theta0 = kTwoPi * f0 / fs;
        const double theta1 = kTwoPi * (f0 / kSqrt2) / fs;
        const double c0 = std::cos(theta0), c1 = std::cos(theta1), s1 = std::sin(theta1);
        const double a = kH * c0 * c0 - kTwoH * c0 * c1 + kH - s1 * s1;
        const double bb = kTwoH * c1 * c1 + kH * c0 * c0 - kTwoH * c0 * c1 - kH + s1 * s1;
        const double c = kQuarterH * c0 * c0 - kHalfH * c0 * c1 + kQuarterH - 0.25 * s1 * s1;
        const double x0 = smallerRoot(a, bb, c);
        beta_[b] = static_cast<int>(2.0 * x0 * 32767.0);
        alpha_[b] = static_cast<int>((0.5 - x0) * 32767.0);
        gamma_[b] = static_cast<int>(2.0 * (x0 + 0.5) * c0 * 32767.0);
    }
}

void Equalizer::run(std::int16_t* samples, int frames) {
    if (!enabled_ || frames <= 0) return;
    // Bands above half the rate would only alias; the band table is sorted, so skip the tail.
    int bands = 0;
    while (bands < kBands && kCentreHz[bands] <= sampleRate_ / 2) ++bands;
    const int channels = channels_;

    // The block runs on the previous two inputs and outputs held in locals; the three-slot
    // history is read before and written back after, so its rotation stays exact.
    struct Taps {
        std::int32_t x1, x2, y1, y2;
    };
    Taps taps[kBands][kMaxChannels];
    std::int64_t a[kBands], g[kBands], be[kBands], gain2[kBands];
    for (int b = 0; b < bands; ++b) {
        a[b] = alpha_[b];
        g[b] = gamma_[b];
        be[b] = beta_[b];
        gain2[b] = std::int64_t(gain_[b]) * 2;
        for (int c = 0; c < channels; ++c)
            taps[b][c] = {x_[b][c][j_], x_[b][c][k_], y_[b][c][j_], y_[b][c][k_]};
    }

    for (int f = 0; f < frames; ++f, samples += channels) {
        for (int c = 0; c < channels; ++c) {
            const std::int32_t p = samples[c];
            std::int64_t out = 0;
            for (int b = 0; b < bands; ++b) {
                Taps& t = taps[b][c];
                const auto y = static_cast<std::int32_t>(
                    (a[b] * (p - t.x2) + g[b] * t.y1 - be[b] * t.y2) >> 15);
                t.x2 = t.x1;
                t.x1 = p;
                t.y2 = t.y1;
                t.y1 = y;
                out += (y * gain2[b]) >> 15;
            }
            out += p;
            samples[c] = static_cast<std::int16_t>(std::clamp<std::int64_t>(out, -32768, 32767));
        }
    }

    for (int step = 0; step < frames % 3; ++step) {
        ++i_;
        ++j_;
        ++k_;
        if (i_ == 3)
            i_ = 0;
        else if (j_ == 3)
            j_ = 0;
        else
            k_ = 0;
    }
    for (int b = 0; b < bands; ++b)
        for (int c = 0; c < channels; ++c) {
            const Taps& t = taps[b][c];
            x_[b][c][j_] = t.x1;
            x_[b][c][k_] = t.x2;
            y_[b][c][j_] = t.y1;
            y_[b][c][k_] = t.y2;
        }
}

}  // namespace player
