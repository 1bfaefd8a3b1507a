#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cd/CdaInput.h"
#include "cd/DiscImageFixture.h"
#include "media/TrackPath.h"
#include "support/TempDir.h"
#include "transcoder/CMyFFMpeg.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Extraction is a conversion whose input is a ".cda" track: the engine reads it like a file.
class CdEngineTest : public testing::Test {
protected:
    void SetUp() override {
        cd::registerCdInput();
        cdtest::CdTextEncoder enc;
        enc.add(0x80, {"Engine Album", "Engine Song", "Other"});
        enc.add(0x81, {"Engine Band", "Engine Singer", "Someone"});
        image = cdtest::makeDiscImage(dir.path().string(), {{226}, {120}}, enc.bytes(false));
    }
    testing_support::TempDir dir;
    cdtest::DiscImage image;
};

TEST_F(CdEngineTest, TrackToWavIsBitIdenticalToTheImage) {
    std::string out = dir.file("track1.wav");
    mffmpg::CMyFFMpeg engine;
    ASSERT_TRUE(engine.OpenInputFile(media::trackPath(image.cue, 1))) << engine.GetErrorText();
    ASSERT_TRUE(engine.OpenOutputFile(out)) << engine.GetErrorText();
    ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();

    std::ifstream f(out, std::ios::binary);
    std::vector<unsigned char> wav((std::istreambuf_iterator<char>(f)), {});
    const char tag[] = "data";
    auto data = std::search(wav.begin(), wav.end(), tag, tag + 4);
    ASSERT_NE(data, wav.end());
    std::vector<unsigned char> pcm(data + 8, wav.end());
    EXPECT_EQ(pcm, image.audio(1, 0, 225 * 2352));
}

TEST_F(CdEngineTest, DiscTagsReachTheOutputThroughTheMetadataMap) {
    std::string out = dir.file("track1.ogg");
    mffmpg::CMyFFMpeg engine;
    ASSERT_TRUE(engine.OpenInputFile(media::trackPath(image.cue, 1))) << engine.GetErrorText();
    ASSERT_TRUE(engine.OpenOutputFile(out)) << engine.GetErrorText();
    engine.AddMetadataMap(0, 0);
    ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();

    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(avformat_open_input(&ctx, out.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(ctx, nullptr);
    auto tag = [&](const char* key) {
        AVDictionaryEntry* e = av_dict_get(ctx->metadata, key, nullptr, 0);
        if (!e && ctx->nb_streams) e = av_dict_get(ctx->streams[0]->metadata, key, nullptr, 0);
        return std::string(e ? e->value : "");
    };
    EXPECT_EQ(tag("title"), "Engine Song");
    EXPECT_EQ(tag("artist"), "Engine Singer");
    EXPECT_EQ(tag("album"), "Engine Album");
    EXPECT_EQ(ctx->streams[0]->codecpar->sample_rate, 44100);
    avformat_close_input(&ctx);
}

}  // namespace
