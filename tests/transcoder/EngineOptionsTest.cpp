// Options by name, codec names, opening errors and the exact error texts.
#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "media/InputOpener.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using namespace testing_support;

TEST(EngineOptions, SetOptionTriesCodecContainerScalerAndPrefixes) {
    struct Case {
        const char* name;
        const char* value;
        int result;
    } cases[] = {
        {"ab", "192000", 0},           // audio encoder's "b" by the prefix rule
        {"vb", "800000", 0},           // video encoder's "b"
        {"b", "500000", 0},            // a codec option of every type
        {"g", "12", 0},                // video only
        {"packetsize", "2324", 0},     // container
        {"sws_flags", "bilinear", 0},  // scaler
        {"no_such_option", "1", -1},
        {"ano_such_option", "1", -1},
        {"ab", "not a number", -1},
    };
    for (const Case& c : cases) {
        mffmpg::CMyFFMpeg engine;
        EXPECT_EQ(engine.SetOption(c.name, c.value), c.result) << c.name;
    }
}

TEST(EngineOptions, AudioBitRateReachesTheEncoderAndVideoBitRateDoesNot) {
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 4 * 44100, 440.0, 0.5}));
    auto sizeWith = [&](const char* option, const char* value) {
        mffmpg::CMyFFMpeg engine;
        EXPECT_TRUE(engine.OpenInputFile(wav));
        engine.SetAudioCodec("libmp3lame");
        EXPECT_EQ(engine.SetOption(option, value), 0);
        const std::string out = dir.file(std::string(option) + value + ".mp3");
        EXPECT_TRUE(engine.OpenOutputFile(out));
        EXPECT_GE(engine.Run(), 0);
        return std::filesystem::file_size(out);
    };
    // Four seconds: 32 kbit/s is about 16 KB, 320 kbit/s about 160 KB.
    EXPECT_LT(sizeWith("ab", "32000"), 24000u);
    EXPECT_GT(sizeWith("ab", "320000"), 140000u);
    // "vb" leaves the audio at the encoder's default rate (128 kbit/s).
    const auto withVideoRate = sizeWith("vb", "320000");
    EXPECT_GT(withVideoRate, 50000u);
    EXPECT_LT(withVideoRate, 90000u);
}

TEST(EngineOptions, RunNeedsOutputsAndInputs) {
    TempDir dir;
    mffmpg::CMyFFMpeg noFiles;
    EXPECT_EQ(noFiles.Run(), -1);
    EXPECT_EQ(noFiles.GetErrorText(), "Must supply at least one output file\n");

    mffmpg::CMyFFMpeg noInput;
    ASSERT_TRUE(noInput.OpenOutputFile(dir.file("out.wav")));
    EXPECT_EQ(noInput.Run(), -1);
    EXPECT_EQ(noInput.GetErrorText(), "Must supply at least one input file\n");
}

TEST(EngineOptions, OpeningErrorsCarryTheirTexts) {
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 1, 4410, 440.0, 0.5}));
    const std::string missing = dir.file("missing.wav");
    const std::string junk = dir.file("junk.bin");
    std::ofstream(junk) << std::string(64, '\x01');
    // A one-pixel GIF picture.
    const std::string gif = dir.file("pixel.gif");
    {
        const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a',  1,    0,    1,    0,    0x80,
                                       0,   0,   0,   0,   0,   0xff, 0xff, 0xff, 0x21, 0xf9, 4,
                                       1,   0,   0,   0,   0,   0x2c, 0,    0,    0,    0,    1,
                                       0,   1,   0,   0,   2,   2,    0x44, 1,    0,    0x3b};
        std::ofstream(gif, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    struct Case {
        std::string input;
        std::string audioCodec;  // set before opening the input: the forced decoder
        std::string text;
    } cases[] = {
        {missing, "", missing + ": no such file or directory\n"},
        {junk, "", junk + ": Unknown format\n"},
        {gif, "", gif + ": Unknown format\n"},
        {wav, "no_such_codec", "Unknown decoder 'no_such_codec'\n"},
        {wav, "h264", "Invalid decoder type 'h264'\n"},
    };
    for (const Case& c : cases) {
        mffmpg::CMyFFMpeg engine;
        if (!c.audioCodec.empty()) engine.SetAudioCodec(c.audioCodec);
        EXPECT_EQ(engine.OpenInputFile(c.input), nullptr) << c.input;
        EXPECT_EQ(engine.GetErrorText(), c.text);
    }

    struct OutCase {
        std::string output;
        std::string audioCodec;  // set after opening the input: the encoder
        std::string text;
    } outCases[] = {
        {dir.file("x.nosuchextension"), "",
         "Unable to find a suitable output format for '" + dir.file("x.nosuchextension") + "'\n"},
        {dir.file("a.wav"), "no_such_codec", "Unknown encoder 'no_such_codec'\n"},
        {dir.file("b.wav"), "mpeg4", "Invalid encoder type 'mpeg4'\n"},
        {dir.file("no/such/folder/c.wav"), "",
         "Could not open '" + dir.file("no/such/folder/c.wav") + "'\n"},
    };
    for (const OutCase& c : outCases) {
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        if (!c.audioCodec.empty()) engine.SetAudioCodec(c.audioCodec);
        EXPECT_EQ(engine.OpenOutputFile(c.output), nullptr) << c.output;
        EXPECT_EQ(engine.GetErrorText(), c.text);
        EXPECT_EQ(engine.Run(), -1);
        EXPECT_EQ(engine.GetErrorText(), "Must supply at least one output file\n");
    }
}

TEST(EngineOptions, OnlyALowerCaseCdaNameGoesToTheCdInput) {
    TempDir dir;
    const std::string upper = dir.file("Track01.CDA");
    ASSERT_TRUE(writeSineWav(upper, {44100, 2, 4410, 440.0, 0.5}));
    const std::string lower = dir.file("Track01.cda");
    ASSERT_TRUE(writeSineWav(lower, {44100, 2, 4410, 440.0, 0.5}));
    {
        mffmpg::CMyFFMpeg engine;
        EXPECT_TRUE(engine.OpenInputFile(upper)) << "an ordinary file";
        EXPECT_EQ(engine.OpenInputFile(lower), nullptr) << "no CD input registered";
        EXPECT_EQ(engine.GetErrorText(), lower + ": no such file or directory\n");
    }
    // A registered CD input receives the name; here it serves a WAV file.
    std::string asked;
    media::setCdaOpener([&](AVFormatContext** ctx, const std::string& name, AVDictionary** options,
                            std::unique_ptr<media::InputResource>&) {
        asked = name;
        return avformat_open_input(ctx, (dir.file("Track01.CDA")).c_str(), nullptr, options);
    });
    {
        mffmpg::CMyFFMpeg engine;
        EXPECT_TRUE(engine.OpenInputFile(lower));
        EXPECT_EQ(asked, lower);
    }
    media::setCdaOpener(nullptr);
}

// Open descriptors of this process.
std::size_t openFiles() {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(EngineOptions, NoFileStaysOpenAfterRunOrDestructionWhateverFailed) {
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 4410, 440.0, 0.5}));
    const std::size_t before = openFiles();
    {
        // Destroyed without a run.
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        ASSERT_TRUE(engine.OpenOutputFile(dir.file("never.mp3")));
        EXPECT_GT(openFiles(), before);
    }
    EXPECT_EQ(openFiles(), before);
    {
        // A run whose set-up fails (the encoder refuses six channels).
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(wav));
        engine.SetAudioCodec("libmp3lame");
        engine.SetAudioChannels(6);
        ASSERT_TRUE(engine.OpenOutputFile(dir.file("six.mp3")));
        EXPECT_EQ(engine.Run(), -1);
        EXPECT_EQ(engine.GetErrorText(),
                  "Error while opening codec for output stream #0.0 - maybe incorrect parameters "
                  "such as bit_rate, rate, width or height\n");
        EXPECT_EQ(openFiles(), before);
    }
    EXPECT_EQ(openFiles(), before);
}

TEST(EngineOptions, FrameRateAndSizeTextsAreParsed) {
    mffmpg::CMyFFMpeg engine;
    EXPECT_EQ(engine.SetFrameRate("30000/1001"), 0);
    EXPECT_EQ(engine.SetFrameRate("ntsc"), 0);
    EXPECT_EQ(engine.SetFrameRate("fast"), -1);
    EXPECT_EQ(engine.SetFrameSize("320x240"), 0);
    EXPECT_EQ(engine.SetFrameSize("vga"), 0);
    EXPECT_EQ(engine.SetFrameSize("321x240"), -1);
    EXPECT_EQ(engine.SetPixelFormat("yuv420p"), 0);
    EXPECT_EQ(engine.SetPixelFormat("no_such_format"), -1);
    EXPECT_EQ(engine.SetTarget("pal-nothing"), -1);
}

}  // namespace
