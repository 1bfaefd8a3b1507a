#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/Waveform.h"

namespace player {
namespace {

bool is(const Picture& p, int x, int y, int r, int g, int b) {
    const auto* px = p.pixel(x, y);
    return px[0] == r && px[1] == g && px[2] == b;
}

TEST(Waveform, DrawsBarsFromEachChannelsCentreAndSeparatesChannels) {
    SampleRing ring;
    // Left channel at +half scale, right channel at -half scale.
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 400; ++i) {
        samples.push_back(16384);
        samples.push_back(-16384);
    }
    ring.write(samples.data(), static_cast<int>(samples.size()));
    Picture picture(160, 120);
    drawWaveform(ring, 0, 2, picture);

    // Bands are 60 rows high with centres at 30 and 90; half scale reaches 13 rows down and,
    // shifted arithmetically, 14 rows up.
    for (int x : {0, 80, 159}) {
        EXPECT_TRUE(is(picture, x, 30, 216, 228, 248));  // left goes down from its centre
        EXPECT_TRUE(is(picture, x, 42, 216, 228, 248));
        EXPECT_TRUE(is(picture, x, 43, 0, 0, 0));
        EXPECT_TRUE(is(picture, x, 29, 0, 0, 0));
        EXPECT_TRUE(is(picture, x, 76, 216, 228, 248));  // right goes up to its centre
        EXPECT_TRUE(is(picture, x, 89, 216, 228, 248));
        EXPECT_TRUE(is(picture, x, 90, 0, 0, 0));
        EXPECT_TRUE(is(picture, x, 75, 0, 0, 0));
        EXPECT_TRUE(is(picture, x, 60, 0, 0, 255));  // the channel separator
    }
}

TEST(Waveform, RingWrapsAndTraceStartsAtARisingCrossing) {
    SampleRing ring;
    std::vector<std::int16_t> tone(SampleRing::kSize + 5000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * double(i) / 100.0));
    ring.write(tone.data(), static_cast<int>(tone.size()));
    EXPECT_EQ(ring.index(), 5000);
    EXPECT_EQ(ring.at(4999), tone.back());

    const int start = waveformStart(ring, 0, 1, 160);
    // The steepest stretch whose middle crosses zero.
    EXPECT_LT(ring.at(start + 4) ^ ring.at(start + 5), 0);
    EXPECT_GT(ring.at(start), 2000);
    EXPECT_LT(ring.at(start + 9), -2000);
}

}  // namespace
}  // namespace player
