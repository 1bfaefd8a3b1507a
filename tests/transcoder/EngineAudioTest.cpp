// The audio path: resampling, frame-sized encoding with the short last frame, stream copy,
// the input's layout as the default, volume, audio decoding on the engine's own thread.
#include <algorithm>
#include <filesystem>
#include <set>

#include "EngineFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using namespace testing_support;

// Remembers every codec the engine opens.
class RecordingEngine : public mffmpg::CMyFFMpeg {
public:
    int OpenCodec(AVCodecContext* context, const AVCodec* codec) override {
        (av_codec_is_encoder(codec) ? encoders : decoders).insert(codec->name);
        return CMyFFMpeg::OpenCodec(context, codec);
    }
    std::set<std::string> encoders, decoders;
};

class EngineAudio : public ::testing::Test {
protected:
    std::string tone(const std::string& name, int rate, int channels, std::int64_t frames) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeSineWav(path, {rate, channels, frames, 440.0, 0.5}));
        return path;
    }
    TempDir dir;
};

TEST_F(EngineAudio, StereoToMonoAtHalfTheRateGoesThroughTheResampler) {
    const std::string in = tone("stereo.wav", 44100, 2, 44100);
    const std::string out = dir.file("mono.wav");
    std::string error;
    ASSERT_GE(convert(in, out, {".wav", "", "", 22050, 1, "pcm_s16le"}, &error), 0) << error;
    Probe p = probe(out);
    EXPECT_EQ(p.sampleRate, 22050);
    EXPECT_EQ(p.channels, 1);
    // The resampler's tail is flushed: no sample of the second is lost.
    EXPECT_NEAR(double(p.decodedSamples), 22050, 2);
    EXPECT_GT(p.rms, 0.1);
}

TEST_F(EngineAudio, Mp3IsWrittenInEncoderFramesAndTheShortLastFrameIsKept) {
    // 38 whole frames of 1152 samples and a rest of 824.
    const std::int64_t samples = 38 * 1152 + 824;
    const std::string in = tone("odd.wav", 44100, 2, samples);
    const std::string out = dir.file("odd.mp3");
    std::string error;
    ASSERT_GE(convert(in, out, kExportFormats[0], &error), 0) << error;
    Probe p = probe(out);
    EXPECT_EQ(p.audioCodec, "mp3");
    EXPECT_NEAR(double(p.decodedSamples), double(samples), 64);
    // One packet per encoder frame: the 39 frames plus the encoder's delay.
    EXPECT_GE(p.audioPackets, 39);
    EXPECT_LE(p.audioPackets, 41);
}

TEST_F(EngineAudio, CopyWritesTheStreamUnchangedWithoutOpeningAnyCodec) {
    const std::string wav = tone("tone.wav", 44100, 2, 44100);
    const std::string mp3 = dir.file("tone.mp3");
    ASSERT_GE(convert(wav, mp3, kExportFormats[0]), 0);
    const Probe source = probe(mp3);

    RecordingEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(mp3));
    engine.SetAudioCodec("copy");
    const std::string out = dir.file("copy.mka");
    ASSERT_TRUE(engine.OpenOutputFile(out));
    ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
    EXPECT_TRUE(engine.encoders.empty());
    EXPECT_TRUE(engine.decoders.empty());
    Probe p = probe(out);
    EXPECT_EQ(p.audioCodec, "mp3");
    EXPECT_EQ(p.audioPackets, source.audioPackets);
    EXPECT_NEAR(p.rms, source.rms, 0.01);
}

TEST_F(EngineAudio, TheInputsRateAndChannelsAreTheDefaults) {
    const std::string in = tone("low.wav", 22050, 1, 22050);
    for (const char* name : {"low-out.wav", "low-out.mp3"}) {
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(in));
        const std::string out = dir.file(name);
        ASSERT_TRUE(engine.OpenOutputFile(out));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
        Probe p = probe(out);
        EXPECT_EQ(p.sampleRate, 22050) << name;
        EXPECT_EQ(p.channels, 1) << name;
    }
}

TEST_F(EngineAudio, VolumeScalesTheSamples) {
    const std::string in = tone("loud.wav", 44100, 2, 22050);
    const double full = probe(in).rms;
    mffmpg::CMyFFMpeg engine;
    ASSERT_TRUE(engine.OpenInputFile(in));
    engine.SetAudioVolume(128);
    const std::string out = dir.file("half.wav");
    ASSERT_TRUE(engine.OpenOutputFile(out));
    ASSERT_GE(engine.Run(), 0);
    EXPECT_NEAR(probe(out).rms, full / 2, 0.01);
}

std::size_t processThreads() {
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// Counts the threads of the process whenever the loop reads a packet.
class ThreadCountingEngine : public mffmpg::CMyFFMpeg {
public:
    void ReportProgress(double) override { most = std::max(most, processThreads()); }
    std::size_t most = 0;
};

// A job's worker asks for codec threads; a FLAC decoder would take them (frame threads) and
// spend more CPU handing frames over than decoding them.
TEST_F(EngineAudio, AudioIsDecodedOnTheEnginesThreadWhenCodecThreadsAreAskedFor) {
    const std::string wav = tone("music.wav", 44100, 2, 44100 * 3);
    const std::string flac = dir.file("music.flac");
    ASSERT_GE(convert(wav, flac, kExportFormats[5]), 0);
    const std::size_t before = processThreads();

    ThreadCountingEngine engine;
    engine.SetThreadCount(3);
    ASSERT_TRUE(engine.OpenInputFile(flac));
    applyFormat(engine, kExportFormats[1]);
    const std::string out = dir.file("music-again.wav");
    ASSERT_TRUE(engine.OpenOutputFile(out));
    ASSERT_GE(engine.Run(), 0);
    EXPECT_EQ(engine.most, before);
    EXPECT_NEAR(probe(out).rms, probe(wav).rms, 1e-6);
}

}  // namespace
