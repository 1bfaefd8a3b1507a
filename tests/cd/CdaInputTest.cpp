#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cd/CdaInput.h"
#include "cd/DiscImageFixture.h"
#include "media/InputOpener.h"
#include "media/MediaFileInfo.h"
#include "media/TrackPath.h"
#include "support/TempDir.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::vector<unsigned char> cdText() {
    cdtest::CdTextEncoder enc;
    enc.add(0x80, {"Stream Album", "Song \xC4ins", "Song Two"});
    enc.add(0x81, {"Album Band", "Ann", "Bob"});
    return enc.bytes(true);
}

class CdaInputTest : public testing::Test {
protected:
    void SetUp() override {
        cd::registerCdInput();
        image = cdtest::makeDiscImage(dir.path().string(), {{150}, {301}}, cdText());
    }
    testing_support::TempDir dir;
    cdtest::DiscImage image;
};

std::string meta(AVFormatContext* ctx, const char* key) {
    AVDictionaryEntry* e = av_dict_get(ctx->metadata, key, nullptr, 0);
    return e ? e->value : "";
}

TEST_F(CdaInputTest, ProbeRecognisesOnlyTheCdaHeader) {
    unsigned char h[46] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "CDA_", 4);
    EXPECT_EQ(cd::probeCdaStream(h, 46), 100);
    EXPECT_EQ(cd::probeCdaStream(h, 32), 0);
    std::memcpy(h + 8, "WAVE", 4);
    EXPECT_EQ(cd::probeCdaStream(h, 46), 0);
}

TEST_F(CdaInputTest, TrackOpensAsPcmWithDiscTags) {
    media::OpenedInput in;
    ASSERT_EQ(in.open(media::trackPath(image.cue, 2)), 0);
    AVFormatContext* ctx = in.get();
    ASSERT_EQ(avformat_find_stream_info(ctx, nullptr), 0);
    ASSERT_EQ(ctx->nb_streams, 1u);
    const AVCodecParameters* par = ctx->streams[0]->codecpar;
    EXPECT_EQ(par->codec_id, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(par->sample_rate, 44100);
    EXPECT_EQ(par->ch_layout.nb_channels, 2);
    EXPECT_EQ(meta(ctx, "title"), "Song Two");
    EXPECT_EQ(meta(ctx, "artist"), "Bob");
    EXPECT_EQ(meta(ctx, "album"), "Stream Album");
    EXPECT_EQ(meta(ctx, "track"), "2");
    EXPECT_NEAR(ctx->duration / double(AV_TIME_BASE), 300.0 / 75, 0.01);
}

TEST_F(CdaInputTest, RowInformationOfATrackComesFromTheDisc) {
    auto info = media::MediaFileInfo::makeFromFile(media::trackPath(image.cue, 2));
    EXPECT_EQ(info.track, "02");
    EXPECT_EQ(info.title, "Song Two");
    EXPECT_EQ(info.artist, "Bob");
    EXPECT_EQ(info.album, "Stream Album");
    EXPECT_EQ(info.duration, "00:00:04");
}

TEST_F(CdaInputTest, ExtractedWavIsBitIdenticalToTheImage) {
    std::string out = dir.file("track1.wav");
    {
        media::OpenedInput in;
        ASSERT_EQ(in.open(media::trackPath(image.cue, 1)), 0);
        EXPECT_EQ(meta(in.get(), "title"), "Song \xC3\x84ins");
        AVFormatContext* o = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&o, nullptr, "wav", out.c_str()), 0);
        AVStream* st = avformat_new_stream(o, nullptr);
        avcodec_parameters_copy(st->codecpar, in.get()->streams[0]->codecpar);
        st->codecpar->codec_tag = 0;
        ASSERT_GE(avio_open(&o->pb, out.c_str(), AVIO_FLAG_WRITE), 0);
        ASSERT_GE(avformat_write_header(o, nullptr), 0);
        AVPacket* pkt = av_packet_alloc();
        int rc;
        while ((rc = av_read_frame(in.get(), pkt)) >= 0) {
            pkt->stream_index = 0;
            av_packet_rescale_ts(pkt, in.get()->streams[0]->time_base, st->time_base);
            ASSERT_GE(av_interleaved_write_frame(o, pkt), 0);
        }
        EXPECT_EQ(rc, AVERROR_EOF);
        av_packet_free(&pkt);
        av_write_trailer(o);
        avio_closep(&o->pb);
        avformat_free_context(o);
    }
    std::ifstream f(out, std::ios::binary);
    std::vector<unsigned char> wav((std::istreambuf_iterator<char>(f)), {});
    auto data = std::search(wav.begin(), wav.end(), "data", "data" + 4);
    ASSERT_NE(data, wav.end());
    std::vector<unsigned char> pcm(data + 8, wav.end());
    EXPECT_EQ(pcm, image.audio(1, 0, 149 * 2352));
}

TEST_F(CdaInputTest, InterruptStopsReading) {
    AVFormatContext* ctx = avformat_alloc_context();
    static bool stop = false;
    ctx->interrupt_callback.callback = [](void*) { return stop ? 1 : 0; };
    media::OpenedInput in;
    ASSERT_EQ(in.open(media::trackPath(image.cue, 2), ctx), 0);
    AVPacket* pkt = av_packet_alloc();
    EXPECT_EQ(av_read_frame(in.get(), pkt), 0);
    av_packet_unref(pkt);
    stop = true;
    int rc = 0;
    for (int i = 0; i < 100 && rc >= 0; ++i) {
        rc = av_read_frame(in.get(), pkt);
        av_packet_unref(pkt);
    }
    EXPECT_EQ(rc, AVERROR_EXIT);
    stop = false;
    av_packet_free(&pkt);
}

TEST_F(CdaInputTest, UnopenableTracksFailCleanly) {
    for (std::string name : {image.cue + "/Track.cda", image.cue + "/Track09.cda",
                             dir.file("gone.cue") + "/Track01.cda"}) {
        media::OpenedInput in;
        EXPECT_LT(in.open(name, avformat_alloc_context()), 0) << name;
        EXPECT_FALSE(in) << name;
    }
}

}  // namespace
