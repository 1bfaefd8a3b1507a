#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

// The most recent decoded samples, interleaved, written by the audio thread and read by the
// player thread for the waveform. Samples are relaxed atomics: a torn trace is harmless, a data
// race is not.
class SampleRing {
public:
    static constexpr int kSize = 0x20000;

    SampleRing();
    void write(const std::int16_t* samples, int count);
    std::int16_t at(int index) const { return samples_[index].load(std::memory_order_relaxed); }
    int index() const { return index_.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<std::atomic<std::int16_t>[]> samples_;
    std::atomic<int> index_{0};
};

// An RGB picture, three bytes per pixel, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Picture(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {}
    void fill(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    const std::uint8_t* pixel(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

// Where the trace begins: a rising zero crossing near the sample now being heard, so that a
// steady tone stands still on the screen. `delay` is the number of frames between the ring's
// write position and the sound now playing.
int waveformStart(const SampleRing& ring, int delay, int channels, int width);

// Black area, one bar per column and channel in (216, 228, 248), blue lines between channels.
void drawWaveform(const SampleRing& ring, int start, int channels, Picture& picture);

}  // namespace player
