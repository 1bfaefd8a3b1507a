// The loudness the engine measures on the way into the encoder, against FFmpeg's own ebur128
// filter on the same audio.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "EngineFixture.h"
#include "support/ReferenceLoudness.h"
#include "transcoder/MediaLibrary.h"

namespace {

using testing_support::ExportFormat;
using testing_support::kExportFormats;
using testing_support::referenceLoudness;
using testing_support::TempDir;

// Music-like test audio: chords of harmonics over noise, a loud and a quiet passage (so that
// the gates matter), each channel a little different. `level` scales it all.
bool writeMusic(const std::string& path, double seconds, double level, int channels = 2,
                int rate = 44100, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    std::vector<std::int16_t> samples(std::size_t(frames) * std::size_t(channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double passage = std::fmod(t, 4.0) < 2.5 ? 1.0 : 0.25;
        for (int c = 0; c < channels; ++c) {
            const double f = 110.0 * (1 + c % 3) * (1 + 0.5 * std::floor(std::fmod(t, 2.0)));
            double v = 0;
            for (int k = 1; k <= 5; ++k) v += std::sin(2 * std::numbers::pi * f * k * t) / k;
            v = level * passage * (0.35 * v + 0.1 * noise(random));
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] =
                std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        }
    }
    return testing_support::writeWav(path, rate, channels, samples);
}

bool lossless(const ExportFormat& f) {
    return std::string(f.extension) == ".flac" || std::string(f.extension) == ".aif" ||
           std::string(f.extension) == ".wav";
}

class Loudness : public ::testing::Test {
protected:
    void SetUp() override { mffmpg::initMediaLibrary(); }

    // Converts with measurement on; the engine's measurement of output 0.
    mffmpg::MeasuredLoudness convert(const std::string& in, const std::string& out,
                                     const ExportFormat& f, bool measure = true) {
        mffmpg::CMyFFMpeg engine;
        engine.SetLoudnessMeasurement(measure);
        EXPECT_TRUE(engine.OpenInputFile(in)) << engine.GetErrorText();
        testing_support::applyFormat(engine, f);
        EXPECT_TRUE(engine.OpenOutputFile(out)) << engine.GetErrorText();
        EXPECT_GE(engine.Run(), 0) << engine.GetErrorText();
        return engine.TakeLoudness();
    }

    TempDir dir;
};

TEST_F(Loudness, EveryFormatMeasuresWhatItsEncoderGot) {
    const std::string in = dir.file("music.wav");
    ASSERT_TRUE(writeMusic(in, 6, 0.6));
    for (const ExportFormat& f : kExportFormats) {
        SCOPED_TRACE(f.extension);
        const std::string out = dir.file(std::string("out") + f.extension);
        mffmpg::MeasuredLoudness measured = convert(in, out, f);
        ASSERT_TRUE(measured.meter) << measured.failure;
        const std::optional<double> loudness = measured.meter->integratedLoudness();
        ASSERT_TRUE(loudness);
        // A lossless file holds exactly what was measured; a lossy one what it was encoded
        // from: the input at the encoder's rate.
        const auto reference = lossless(f) ? referenceLoudness({out})
                                           : referenceLoudness({in}, f.sampleRate, f.channels);
        ASSERT_TRUE(reference.ok);
        EXPECT_NEAR(*loudness, reference.integrated, 0.1);
        EXPECT_NEAR(measured.meter->samplePeak(), reference.samplePeak,
                    lossless(f) ? 1e-5 : 0.01 * reference.samplePeak);
    }
}

TEST_F(Loudness, TwoTracksTakenTogetherAreMeasuredAsOneAlbum) {
    const std::string loud = dir.file("loud.wav"), quiet = dir.file("quiet.wav");
    ASSERT_TRUE(writeMusic(loud, 5, 0.7, 2, 44100, 1));
    ASSERT_TRUE(writeMusic(quiet, 8, 0.1, 2, 44100, 2));
    const ExportFormat& flac = kExportFormats[5];
    auto a = convert(loud, dir.file("loud.flac"), flac);
    auto b = convert(quiet, dir.file("quiet.flac"), flac);
    ASSERT_TRUE(a.meter && b.meter);
    const auto album = mffmpg::LoudnessMeter::integratedLoudness({a.meter.get(), b.meter.get()});
    ASSERT_TRUE(album);
    const auto reference = referenceLoudness({dir.file("loud.flac"), dir.file("quiet.flac")});
    ASSERT_TRUE(reference.ok);
    EXPECT_NEAR(*album, reference.integrated, 0.1);
    // The quiet track is 17 dB down: the album is neither track.
    EXPECT_GT(std::fabs(*album - *a.meter->integratedLoudness()), 0.5);
    EXPECT_GT(std::fabs(*album - *b.meter->integratedLoudness()), 5.0);
}

TEST_F(Loudness, SurroundChannelsAreWeighedAndTheLfeLeftOut) {
    // FLAC keeps the input's six channels (5.1: L R C LFE Ls Rs).
    const std::string in = dir.file("surround.wav");
    ASSERT_TRUE(writeMusic(in, 5, 0.5, 6));
    ExportFormat flac = kExportFormats[5];
    flac.channels = 6;
    const std::string out = dir.file("surround.flac");
    auto measured = convert(in, out, flac);
    ASSERT_TRUE(measured.meter) << measured.failure;
    const auto reference = referenceLoudness({out});
    ASSERT_TRUE(reference.ok);
    EXPECT_NEAR(*measured.meter->integratedLoudness(), reference.integrated, 0.1);
}

TEST_F(Loudness, WhatCannotBeMeasuredSaysSo) {
    const ExportFormat& mp3 = kExportFormats[0];
    struct Case {
        const char* name;
        double seconds, level;
        bool measure;
        bool meter;
    } cases[] = {
        {"silence passes no gate", 3, 0.0, true, true},
        {"a third of a second is shorter than a block", 0.3, 0.5, true, true},
        {"measurement off", 3, 0.5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file("in.wav");
        ASSERT_TRUE(writeMusic(in, c.seconds, c.level));
        auto measured = convert(in, dir.file("out.mp3"), mp3, c.measure);
        EXPECT_EQ(bool(measured.meter), c.meter);
        if (measured.meter) {
            EXPECT_FALSE(measured.meter->integratedLoudness());
        } else {
            EXPECT_FALSE(measured.failure.empty());
        }
    }
}

}  // namespace
