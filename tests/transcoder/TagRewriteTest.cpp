// Rewriting a finished file with more tags: every format's own tag form read back by the
// format's own tools, the file's tags, its cover and its audio kept.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "support/ConverterRun.h"
#include "support/CoverReader.h"
#include "support/MediaTags.h"
#include "support/ReferenceLoudness.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "transcoder/MediaLibrary.h"
#include "transcoder/TagRewrite.h"

extern "C" {
#include <libavutil/base64.h>
}

namespace {

using testing_support::commandOutput;
using testing_support::fileContent;
using testing_support::shellQuote;
using testing_support::TempDir;

// The METADATA_BLOCK_PICTURE value of a front cover, built here from the FLAC picture block's
// layout.
std::string blockPicture(const std::string& png, int width, int height) {
    std::string block;
    auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) block += char((v >> shift) & 0xFF);
    };
    put32(3);
    put32(9);
    block += "image/png";
    put32(0);
    put32(std::uint32_t(width));
    put32(std::uint32_t(height));
    put32(24);
    put32(0);
    put32(std::uint32_t(png.size()));
    block += png;
    std::string text(AV_BASE64_SIZE(block.size()), '\0');
    av_base64_encode(text.data(), int(text.size()), reinterpret_cast<const uint8_t*>(block.data()),
                     int(block.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

struct Format {
    const char* extension;
    const char* encode;  // ffmpeg options making the tagged input, with its cover
    bool cover;          // ffmpeg maps the cover picture as an attached picture
    const char* reader;  // the format's own tag reader, "%s" the file
};

const Format kFormats[] = {
    {".mp3", "-map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic", true,
     "ffprobe -v error -show_entries format_tags -of default=nw=1:nk=0 %s"},
    {".aif", "-map 0 -map 1 -c:a pcm_s16be -c:v copy -disposition:v attached_pic -write_id3v2 1",
     true, "ffprobe -v error -show_entries format_tags -of default=nw=1:nk=0 %s"},
    {".flac", "-map 0 -c:a flac", false, "metaflac --list --block-type=VORBIS_COMMENT %s"},
    {".ogg", "-map 0 -c:a libvorbis", false, "vorbiscomment -l %s"},
    {".opus", "-map 0 -c:a libopus", false, "opusinfo %s"},
    {".wma", "-map 0 -c:a wmav2", false,
     "ffprobe -v error -show_entries format_tags -of default=nw=1:nk=0 %s"},
};

std::string read(const Format& f, const std::string& path) {
    std::string command = f.reader;
    command.replace(command.find("%s"), 2, shellQuote(path));
    return commandOutput(command + " 2>&1");
}

class TagRewrite : public ::testing::Test {
protected:
    void SetUp() override {
        mffmpg::initMediaLibrary();
        testing_support::SineTone tone;
        tone.frames = 3 * 44100;
        ASSERT_TRUE(testing_support::writeSineWav(dir.file("tone.wav"), tone));
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=64x48 "
                               "-frames:v 1 " +
                               shellQuote(dir.file("cover.png")))
                                  .c_str()),
                  0);
        cover = fileContent(dir.file("cover.png"));
        ASSERT_FALSE(cover.empty());
    }

    // The input with tags and cover, made by the independent tools.
    std::string tagged(const Format& f) {
        const std::string path = dir.file(std::string("in") + f.extension);
        std::string command = "ffmpeg -nostdin -v error -y -i " + shellQuote(dir.file("tone.wav"));
        if (f.cover) command += " -i " + shellQuote(dir.file("cover.png"));
        command += std::string(" ") + f.encode + " -metadata title=Song -metadata artist=Band";
        const std::string ext = f.extension;
        if (ext == ".ogg" || ext == ".opus")
            command += " -metadata:s:a:0 METADATA_BLOCK_PICTURE=" + blockPicture(cover, 64, 48);
        EXPECT_EQ(std::system((command + " " + shellQuote(path)).c_str()), 0) << command;
        if (ext == ".flac") {
            EXPECT_EQ(std::system(("metaflac --import-picture-from=" +
                                   shellQuote(dir.file("cover.png")) + " " + shellQuote(path))
                                      .c_str()),
                      0);
        }
        return path;
    }

    // The audio's checksum as decoded, which a copy keeps.
    std::string audioHash(const std::string& path) {
        return commandOutput("ffmpeg -nostdin -v error -i " + shellQuote(path) +
                             " -map 0:a -f md5 - 2>&1");
    }

    // The embedded picture's bytes as FFmpeg's demuxer hands them out.
    std::string picture(const std::string& path) {
        const std::string out = dir.file("picture.png");
        std::filesystem::remove(out);
        std::system(("ffmpeg -nostdin -v error -y -i " + shellQuote(path) +
                     " -map 0:v:0 -c copy -frames:v 1 -f image2 " + shellQuote(out))
                        .c_str());
        return fileContent(out);
    }

    TempDir dir;
    std::string cover;
};

TEST_F(TagRewrite, EachFormatGetsTheTagsInItsOwnFormAndKeepsTagsCoverAndAudio) {
    const mffmpg::TagList gain{{"REPLAYGAIN_TRACK_GAIN", "-6.52 dB"},
                               {"REPLAYGAIN_TRACK_PEAK", "0.988553"}};
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        const std::string in = tagged(f);
        const std::string out = dir.file(std::string("out") + f.extension);
        std::string error;
        ASSERT_TRUE(mffmpg::copyWithTags(in, out, gain, error)) << error;

        const std::string tags = read(f, out);
        for (const char* line :
             {"REPLAYGAIN_TRACK_GAIN=-6.52 dB", "REPLAYGAIN_TRACK_PEAK=0.988553", "=Song", "=Band"})
            EXPECT_NE(tags.find(line), std::string::npos) << line << " in\n" << tags;
        EXPECT_EQ(audioHash(out), audioHash(in));
        const bool hasCover = std::string(f.extension) != ".wma";
        if (hasCover) {
            EXPECT_EQ(picture(out), cover);
            EXPECT_EQ(picture(in), cover);
        }
        if (std::string(f.extension) == ".flac") {
            const std::string exported = dir.file("exported.png");
            ASSERT_EQ(std::system(("metaflac --export-picture-to=" + shellQuote(exported) + " " +
                                   shellQuote(out))
                                      .c_str()),
                      0);
            EXPECT_EQ(fileContent(exported), cover);
        }
        if (std::string(f.extension) == ".opus")
            EXPECT_NE(tags.find("METADATA_BLOCK_PICTURE=3|image/png||64x48"), std::string::npos)
                << tags;
        if (std::string(f.extension) == ".ogg")
            EXPECT_NE(tags.find("METADATA_BLOCK_PICTURE="), std::string::npos) << tags;
    }
}

TEST_F(TagRewrite, TheCoverEachOutputFormatHoldsSurvivesTheCopy) {
    // The program's own outputs with a JPEG cover, WMA's WM/Picture among them.
    const std::string jpeg = dir.file("cover.jpg");
    ASSERT_TRUE(testing_support::writePicture(jpeg, 64, 48));
    const std::string bytes = fileContent(jpeg);
    for (const testing_support::ExportFormat& f : testing_support::kExportFormats) {
        if (std::string(f.extension) == ".wav") continue;  // holds no picture
        SCOPED_TRACE(f.extension);
        const std::string in = dir.file(std::string("covered") + f.extension);
        const std::string out = dir.file(std::string("copied") + f.extension);
        mffmpg::CMyFFMpeg engine;
        ASSERT_TRUE(engine.OpenInputFile(dir.file("tone.wav")));
        testing_support::applyFormat(engine, f);
        engine.SetCoverPicture({bytes.begin(), bytes.end()});
        ASSERT_TRUE(engine.OpenOutputFile(in));
        ASSERT_GE(engine.Run(), 0) << engine.GetErrorText();
        ASSERT_TRUE(testing_support::embeddedCover(in, dir.path().string()).found);

        std::string error;
        ASSERT_TRUE(mffmpg::copyWithTags(in, out, {{"REPLAYGAIN_TRACK_GAIN", "-1.00 dB"}}, error))
            << error;
        const auto cover = testing_support::embeddedCover(out, dir.path().string());
        EXPECT_TRUE(cover.found) << cover.readerOutput;
        EXPECT_EQ(cover.bytes, bytes);
        EXPECT_EQ(cover.type, 3);
        EXPECT_EQ(cover.mime, "image/jpeg");
        EXPECT_EQ(audioHash(out), audioHash(in));
        EXPECT_EQ(testing_support::tagsOf(out)["REPLAYGAIN_TRACK_GAIN"], "-1.00 dB");
    }
}

TEST_F(TagRewrite, TagsOfTheSameNameAreReplacedNotRepeated) {
    const Format& flac = kFormats[2];
    const std::string in = tagged(flac);
    const std::string once = dir.file("once.flac"), twice = dir.file("twice.flac");
    std::string error;
    ASSERT_TRUE(mffmpg::copyWithTags(in, once, {{"REPLAYGAIN_TRACK_GAIN", "1.00 dB"}}, error));
    ASSERT_TRUE(mffmpg::copyWithTags(
        once, twice, {{"replaygain_track_gain", "-2.00 dB"}, {"REPLAYGAIN_ALBUM_GAIN", "-3.00 dB"}},
        error));
    const std::string tags = read(flac, twice);
    EXPECT_EQ(tags.find("1.00 dB"), std::string::npos) << tags;
    EXPECT_NE(tags.find("=-2.00 dB"), std::string::npos) << tags;
    EXPECT_NE(tags.find("REPLAYGAIN_ALBUM_GAIN=-3.00 dB"), std::string::npos) << tags;
}

TEST_F(TagRewrite, WhatCannotBeCopiedWhollyIsRefused) {
    const std::string mp3 = tagged(kFormats[0]);
    struct Case {
        const char* name;
        std::string from, to;
    } cases[] = {
        {"no input", dir.file("missing.mp3"), dir.file("a.mp3")},
        {"not media", dir.file("cover.png.txt"), dir.file("b.mp3")},
        {"no folder for the output", mp3, dir.file("missing/c.mp3")},
        // WAV holds no picture: the copy would lose the cover.
        {"a cover the container cannot keep", mp3, dir.file("d.wav")},
    };
    std::ofstream(dir.file("cover.png.txt")) << "just text";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(mffmpg::copyWithTags(c.from, c.to, {{"X", "1"}}, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
