#include "player/Waveform.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace player {
namespace {

int wrap(int i) {
    i %= SampleRing::kSize;
    return i < 0 ? i + SampleRing::kSize : i;
}

}  // namespace

SampleRing::SampleRing() : samples_(new std::atomic<std::int16_t>[kSize]) {
    for (int i = 0; i < kSize; ++i) samples_[i].store(0, std::memory_order_relaxed);
}

void SampleRing::write(const std::int16_t* samples, int count) {
    int idx = index_.load(std::memory_order_relaxed);
    while (count > 0) {
        int len = std::min(kSize - idx, count);
        for (int i = 0; i < len; ++i)
            samples_[idx + i].store(samples[i], std::memory_order_relaxed);
        samples += len;
        count -= len;
        idx += len;
        if (idx >= kSize) idx = 0;
    }
    index_.store(idx, std::memory_order_relaxed);
}

void Picture::fill(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* p = &rgb[(std::size_t(row) * width + x0) * 3];
        for (int col = x0; col < x1; ++col, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

int waveformStart(const SampleRing& ring, int delay, int channels, int width) {
    delay -= width / 2;
    if (delay < width) delay = width;
    const int x = wrap(ring.index() - delay * channels);
    int best = INT_MIN;
    int start = x;
    for (int i = 0; i < 1000; i += channels) {
        const int idx = wrap(x - i);
        const int a = ring.at(idx);
        const int b = ring.at(wrap(idx + 4 * channels));
        const int c = ring.at(wrap(idx + 5 * channels));
        const int d = ring.at(wrap(idx + 9 * channels));
        if (best < a - d && (b ^ c) < 0) {
            best = a - d;
            start = idx;
        }
    }
    return start;
}

void drawWaveform(const SampleRing& ring, int start, int channels, Picture& picture) {
    std::memset(picture.rgb.data(), 0, picture.rgb.size());
    if (channels <= 0) return;
    const int h = picture.height / channels;
    const int h2 = (h * 9) / 20;
    for (int c = 0; c < channels; ++c) {
        const int y1 = c * h + h / 2;
        int i = wrap(start + c);
        for (int x = 0; x < picture.width; ++x) {
            const int y = (ring.at(i) * h2) >> 15;
            if (y < 0)
                picture.fill(x, y1 + y, 1, -y, 216, 228, 248);
            else
                picture.fill(x, y1, 1, y, 216, 228, 248);
            i += channels;
            if (i >= SampleRing::kSize) i -= SampleRing::kSize;
        }
    }
    for (int c = 1; c < channels; ++c) picture.fill(0, c * h, picture.width, 1, 0, 0, 255);
}

}  // namespace player
