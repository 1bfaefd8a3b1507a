// The processing loop: stop flag, progress steps, timestamp jumps, decoding errors.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EngineFixture.h"
#include "core/Obj.h"
#include "transcoder/CMyFFMpegImpl.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace {

using namespace testing_support;

// Stops the process-wide flag once `stopAt` packets were read and counts what follows.
class StoppingEngine : public mffmpg::CMyFFMpegImpl {
public:
    explicit StoppingEngine(int stopAt) : CMyFFMpegImpl(1), stopAt_(stopAt) {}
    void ReportProgress(double bytes) override {
        ++packets;
        if (packets == stopAt_) mffmpg::setStopFlag(1);
        CMyFFMpegImpl::ReportProgress(bytes);
    }
    int packets = 0;

private:
    int stopAt_;
};

struct StopFlagReset {
    ~StopFlagReset() { mffmpg::setStopFlag(0); }
};

TEST(EngineLoop, TheStopFlagEndsTheFileWithinOnePacketAndTheTrailerIsWritten) {
    TempDir dir;
    StopFlagReset reset;
    const std::string wav = dir.file("long.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 10 * 44100, 440.0, 0.5}));
    for (const char* name : {"stopped.wav", "stopped.mp3"}) {
        mffmpg::setStopFlag(0);
        StoppingEngine engine(20);
        ASSERT_TRUE(engine.OpenInputFile(wav));
        const std::string out = dir.file(name);
        ASSERT_TRUE(engine.OpenOutputFile(out));
        EXPECT_EQ(engine.Run(), -1);
        EXPECT_EQ(engine.packets, 20) << "no packet is read after the stop";
        // The trailer went out: the file is whole, with what was converted before the stop.
        Probe p = probe(out);
        ASSERT_TRUE(p.opened) << name;
        EXPECT_GT(p.decodedSamples, 0) << name;
        EXPECT_LT(p.decodedSamples, 2 * 44100) << name;
    }
}

// Counts the progress steps the engines send to the job dialog.
class DialogEndpoint {
public:
    DialogEndpoint() { endpoint.init("DialogExport"); }
    int drainSteps(int instance) {
        int steps = 0;
        while (auto m = endpoint.takeNext()) {
            EXPECT_EQ(m->name, "SET_FILE_PROGRESS");
            EXPECT_EQ(m->text, "");
            EXPECT_EQ(*m->payload.get<int>(), instance);
            ++steps;
        }
        return steps;
    }
    msg::Obj endpoint;
};

class CountingEngine : public mffmpg::CMyFFMpegImpl {
public:
    CountingEngine() : CMyFFMpegImpl(2) {}
    void ReportProgress(double bytes) override {
        ++packets;
        CMyFFMpegImpl::ReportProgress(bytes);
    }
    int packets = 0;
};

TEST(EngineLoop, ProgressIsAboutOneStepPerPercentOfAllInputs) {
    TempDir dir;
    DialogEndpoint dialog;
    // About 10 MB of WAV, read in 4 KiB packets.
    const std::string wav = dir.file("ten.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 2600000, 440.0, 0.5}));
    {
        CountingEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        ASSERT_TRUE(engine.OpenOutputFile(dir.file("out.wav")));
        ASSERT_GE(engine.Run(), 0);
        const int steps = dialog.drainSteps(2);
        EXPECT_GE(steps, 95);
        EXPECT_LE(steps, 100);
        EXPECT_LT(steps, engine.packets);
    }
    {
        // Two inputs: the steps measure both together.
        CountingEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        ASSERT_TRUE(engine.OpenInputFile(wav));
        engine.SetShortest(true);
        ASSERT_TRUE(engine.OpenOutputFile(dir.file("half.wav")));
        ASSERT_GE(engine.Run(), 0);
        const int steps = dialog.drainSteps(2);
        EXPECT_GE(steps, 45);
        EXPECT_LE(steps, 52);
    }
    {
        // No input: the size is unknown and no step is sent.
        mffmpg::CMyFFMpegImpl engine(2);
        engine.ReportProgress(4096);
        engine.ReportProgress(0);
        EXPECT_EQ(dialog.drainSteps(2), 0);
    }
}

TEST(EngineLoop, ProgressCountsEmptyPacketsAsOneByteAndSizesBeyondFourGiB) {
    TempDir dir;
    DialogEndpoint dialog;
    // 1000 bytes in all: an empty packet is a tenth of a percent.
    const std::string small = dir.file("small.wav");
    ASSERT_TRUE(writeSineWav(small, {8000, 1, (1000 - 44) / 2, 440.0, 0.5}));
    ASSERT_EQ(std::filesystem::file_size(small), 1000u);
    {
        mffmpg::CMyFFMpegImpl engine(2);
        ASSERT_TRUE(engine.OpenInputFile(small));
        for (int i = 0; i < 25; ++i) engine.ReportProgress(0);
        EXPECT_EQ(dialog.drainSteps(2), 2);
    }
    // A sparse file of raw samples, 5 GiB: 40 MiB is 0.78 % of it, so every second packet
    // makes a step (a 32-bit size would make one every packet).
    const std::string huge = dir.file("huge.raw");
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 5ull << 30);
    {
        mffmpg::CMyFFMpegImpl engine(2);
        ASSERT_EQ(engine.SetFormat("s16le"), 0);
        ASSERT_TRUE(engine.OpenInputFile(huge));
        for (int i = 0; i < 10; ++i) engine.ReportProgress(40.0 * (1 << 20));
        EXPECT_EQ(dialog.drainSteps(2), 5);
    }
}

TEST(EngineLoop, ATimestampJumpIsAbsorbedIntoTheFilesOffset) {
    TempDir dir;
    // Two seconds of pictures; from the 25th packet on the timestamps jump by 30 s.
    const std::string y4m = dir.file("clip.y4m");
    ASSERT_TRUE(writeY4m(y4m, 64, 48, 50, 25));
    const std::string mkv = dir.file("clip.mkv");
    {
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(y4m));
        engine.SetVideoCodec("mpeg4");
        ASSERT_TRUE(engine.OpenOutputFile(mkv));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
    }
    const std::string jumped = dir.file("jumped.mkv");
    ASSERT_TRUE(remux(mkv, jumped, [](int number, AVPacket* pkt) {
        // Matroska counts in milliseconds.
        if (number < 25) return;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += 30000;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += 30000;
    }));
    struct Case {
        bool copyTimestamps;
        std::int64_t minFrames, maxFrames;
    } cases[] = {
        {false, 49, 52},   // absorbed: every picture once
        {true, 700, 900},  // kept: 30 s of repeated pictures fill the gap
    };
    for (const Case& c : cases) {
        mffmpg::CMyFFMpeg engine;
        engine.SetCopyTimestamps(c.copyTimestamps);
        ASSERT_TRUE(engine.OpenInputFile(jumped));
        engine.SetVideoCodec("mpeg4");
        const std::string out = dir.file(c.copyTimestamps ? "kept.avi" : "absorbed.avi");
        ASSERT_TRUE(engine.OpenOutputFile(out));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
        Probe p = probe(out);
        EXPECT_GE(p.videoFrames, c.minFrames) << out;
        EXPECT_LE(p.videoFrames, c.maxFrames) << out;
    }
}

TEST(EngineLoop, AudioSyncFillsAShortGapWithSilenceWhileNoSyncCloseIt) {
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 3 * 44100, 440.0, 0.5}));
    const std::string mka = dir.file("tone.mka");
    {
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        engine.SetAudioCodec("flac");
        ASSERT_TRUE(engine.OpenOutputFile(mka));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
    }
    // Two seconds missing after the 10th packet: below the discontinuity threshold.
    const std::string gap = dir.file("gap.mka");
    ASSERT_TRUE(remux(mka, gap, [](int number, AVPacket* pkt) {
        if (number < 10) return;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += 2000;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += 2000;
    }));
    struct Case {
        int method;
        double seconds;
    } cases[] = {{0, 3.0}, {1, 5.0}};
    for (const Case& c : cases) {
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(gap));
        engine.SetAudioSyncMethod(c.method);
        const std::string out = dir.file("sync" + std::to_string(c.method) + ".wav");
        ASSERT_TRUE(engine.OpenOutputFile(out));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
        EXPECT_NEAR(double(probe(out).decodedSamples) / 44100, c.seconds, 0.1) << c.method;
    }
}

TEST(EngineLoop, ADecodingErrorIsRecordedButTheFileStillConverts) {
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 3 * 44100, 440.0, 0.5}));
    const std::string flac = dir.file("tone.mka");
    {
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        engine.SetAudioCodec("flac");
        ASSERT_TRUE(engine.OpenOutputFile(flac));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
    }
    const std::string damaged = dir.file("damaged.mka");
    ASSERT_TRUE(remux(flac, damaged, [](int number, AVPacket* pkt) {
        if (number == 10) std::memset(pkt->data, 0x55, pkt->size);
    }));
    mffmpg::CMyFFMpeg engine;
    ASSERT_TRUE(engine.OpenInputFile(damaged));
    const std::string out = dir.file("out.wav");
    ASSERT_TRUE(engine.OpenOutputFile(out));
    EXPECT_GE(engine.Run(), 0);
    EXPECT_EQ(engine.GetErrorText(), "Error while decoding stream #0.0\n");
    Probe p = probe(out);
    EXPECT_GT(p.decodedSamples, 2 * 44100);
}

}  // namespace
