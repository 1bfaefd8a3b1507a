// Covers embedded in every audio format, read back by Debian's own tools.
#include <fstream>
#include <iterator>

#include "EngineFixture.h"
#include "support/ConverterRun.h"
#include "support/CoverReader.h"

namespace {

using namespace testing_support;

std::vector<unsigned char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string text(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class EngineCover : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeSineWav(wav, {44100, 2, 44100 / 2, 440.0, 0.5}));
        ASSERT_TRUE(writePicture(jpeg, 64, 48));
        ASSERT_TRUE(writePicture(png, 40, 30));
    }
    // Converts with the format, `cover` (when given) as the engine's cover; the engine's result.
    double convertWithCover(const std::string& in, const std::string& out, const ExportFormat& f,
                            const std::vector<unsigned char>* cover) {
        mffmpg::CMyFFMpeg engine;
        if (!engine.OpenInputFile(in)) return -2;
        applyFormat(engine, f);
        if (cover) engine.SetCoverPicture(*cover);
        if (!engine.OpenOutputFile(out)) return -3;
        const double seconds = engine.Run();
        error = engine.GetErrorText();
        return seconds;
    }
    void expectCover(const std::string& path, const std::vector<unsigned char>& picture,
                     const char* mime, int width, int height) {
        const EmbeddedCover c = embeddedCover(path, dir.path().string());
        ASSERT_TRUE(c.found) << path << "\n" << c.readerOutput;
        EXPECT_TRUE(c.bytes == text(picture)) << path << ": " << c.bytes.size() << " bytes";
        EXPECT_EQ(c.type, 3) << path << "\n" << c.readerOutput;
        EXPECT_EQ(c.mime, mime) << path;
        EXPECT_EQ(c.width, width) << path;
        EXPECT_EQ(c.height, height) << path;
    }
    // The audio made it whole, cover or not.
    void expectAudio(const std::string& path, const ExportFormat& f) {
        const Probe p = probe(path);
        ASSERT_TRUE(p.opened) << path;
        EXPECT_EQ(p.audioCodec, f.expectedCodec);
        EXPECT_NEAR(double(p.decodedSamples), 0.5 * f.sampleRate, 2048) << path;
    }

    TempDir dir;
    std::string wav = dir.file("tone.wav");
    std::string jpeg = dir.file("cover.jpg");
    std::string png = dir.file("cover.png");
    std::string error;
};

const ExportFormat& format(const char* extension) {
    for (const ExportFormat& f : kExportFormats)
        if (std::string(f.extension) == extension) return f;
    throw std::invalid_argument(extension);
}

TEST_F(EngineCover, GivenCoverLandsInEveryFormatThatHoldsOneAndWavConvertsWithout) {
    const std::vector<unsigned char> picture = bytesOf(jpeg);
    for (const ExportFormat& f : kExportFormats) {
        SCOPED_TRACE(f.extension);
        const std::string out = dir.file(std::string("out") + f.extension);
        ASSERT_GE(convertWithCover(wav, out, f, &picture), 0) << error;
        expectAudio(out, f);
        if (std::string(f.extension) == ".wav") {
            EXPECT_FALSE(embeddedCover(out, dir.path().string()).found);
            EXPECT_EQ(probe(out).videoStreams, 0);
        } else {
            expectCover(out, picture, "image/jpeg", 64, 48);
        }
    }
}

// Each step reads the cover from its input, so every format is once the source and once the
// result; the picture is a PNG put into the first MP3 by the ffmpeg command.
TEST_F(EngineCover, InputPictureSurvivesAChainThroughEveryFormat) {
    const std::vector<unsigned char> picture = bytesOf(png);
    std::string previous = dir.file("start.mp3");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + shellQuote(wav) + " -i " + shellQuote(png) +
                           " -map 0 -map 1 -c:v copy -disposition:v attached_pic "
                           "-metadata:s:v comment='Cover (front)' " +
                           shellQuote(previous))
                              .c_str()),
              0);
    int step = 0;
    for (const char* extension : {".ogg", ".flac", ".mp3", ".opus", ".wma", ".aif", ".flac"}) {
        const std::string out = dir.file("step" + std::to_string(++step) + extension);
        SCOPED_TRACE(previous + " -> " + out);
        ASSERT_GE(convertWithCover(previous, out, format(extension), nullptr), 0) << error;
        expectCover(out, picture, "image/png", 40, 30);
        previous = out;
    }
}

TEST_F(EngineCover, CoverThatIsNoPictureOrTooLargeIsLeftOutAndTheFileConverted) {
    const std::vector<unsigned char> small = bytesOf(jpeg);
    std::vector<unsigned char> truncated(small.begin(), small.begin() + small.size() / 3);
    // A real picture followed by padding up to just over 16 MiB: decodable, but too large.
    std::vector<unsigned char> huge = small;
    huge.resize((16u << 20) + 1, 0);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'c', 'o', 'v', 'e', 'r', '\n'}},
        {"JPEG start then noise", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"truncated JPEG", truncated},
        {"over 16 MiB", huge},
    };
    for (const Case& c : cases) {
        for (const char* extension : {".mp3", ".flac", ".ogg", ".wma"}) {
            SCOPED_TRACE(std::string(c.name) + " " + extension);
            const std::string out = dir.file(std::string("bad") + extension);
            ASSERT_GE(convertWithCover(wav, out, format(extension), &c.bytes), 0) << error;
            expectAudio(out, format(extension));
            EXPECT_FALSE(embeddedCover(out, dir.path().string()).found);
        }
    }
}

// A WM/Picture value over 64 KiB does not fit the Extended Content Description's 16-bit
// length; it goes into the Metadata Library, where exiftool finds it (FFmpeg's reader does not
// look at values that large).
TEST_F(EngineCover, LargeCoverInWma) {
    std::vector<unsigned char> picture = bytesOf(jpeg);
    picture.resize(300 * 1024, 0);  // after the picture's end mark, which decoders ignore
    const std::string out = dir.file("large.wma");
    ASSERT_GE(convertWithCover(wav, out, format(".wma"), &picture), 0) << error;
    expectAudio(out, format(".wma"));
    const EmbeddedCover c = embeddedCover(out, dir.path().string());
    ASSERT_TRUE(c.found) << c.readerOutput;
    EXPECT_TRUE(c.bytes == text(picture)) << c.bytes.size() << " bytes";
    EXPECT_EQ(c.type, 3);
    EXPECT_EQ(c.mime, "image/jpeg");
}

}  // namespace
