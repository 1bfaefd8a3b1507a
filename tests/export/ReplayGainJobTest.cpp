// ReplayGain through the job runner and the command line: track and album values against
// FFmpeg's ebur128 filter, the tags in each format, the files that cannot be measured.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <regex>

#include "JobTestSupport.h"
#include "support/ConverterRun.h"
#include "support/CoverReader.h"
#include "support/ReferenceLoudness.h"

namespace {

using namespace jobtest;
using testing_support::fileContent;
using testing_support::referenceLoudness;
using testing_support::shellQuote;

// Chords over noise with a quieter passage; `level` scales it. The levels stay clear of the
// gates' thresholds, where FFmpeg's histogram and the exact gating may part by a block.
bool writeMusic(const std::string& path, double seconds, double level, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int rate = 44100;
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    std::vector<std::int16_t> samples(std::size_t(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double passage = std::fmod(t, 3.0) < 2.0 ? 1.0 : 0.5;
        for (int c = 0; c < 2; ++c) {
            const double f = (130.8 + 65.4 * c) * (1 + 0.25 * std::floor(std::fmod(t, 2.0)));
            double v = 0;
            for (int k = 1; k <= 4; ++k) v += std::sin(2 * std::numbers::pi * f * k * t) / k;
            v = level * passage * (0.35 * v + 0.1 * noise(random));
            samples[std::size_t(i) * 2 + std::size_t(c)] =
                std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        }
    }
    return testing_support::writeWav(path, rate, 2, samples);
}

double gainOf(const std::string& text) {
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(-?\d+\.\d\d dB)"))) << text;
    return std::strtod(text.c_str(), nullptr);
}

double peakOf(const std::string& text) {
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\.\d{6})"))) << text;
    return std::strtod(text.c_str(), nullptr);
}

struct Format {
    int index;
    const char* extension;
    int rate;  // the encoder's
    bool lossless;
};

class ReplayGainJob : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // Long enough that the blocks a concatenation adds across the join weigh little.
        ASSERT_TRUE(writeMusic(loud = dir.file("loud.wav"), 12, 0.8, 1));
        ASSERT_TRUE(writeMusic(quiet = dir.file("quiet.wav"), 9, 0.35, 2));
        ASSERT_TRUE(writeMusic(other = dir.file("other.wav"), 3, 0.4, 3));
        ASSERT_TRUE(testing_support::writeWav(silent = dir.file("silent.wav"), 44100, 2,
                                              std::vector<std::int16_t>(2 * 44100 * 2, 0)));
    }

    // An album of three (one silent) and an album of one.
    exporter::RowList rows() const {
        return exporter::RowList({row("1", "Band", "Loud", "First", loud),
                                  row("2", "Band", "Quiet", "First", quiet),
                                  row("3", "Band", "Silent", "First", silent),
                                  row("1", "Band", "Other", "Second", other)});
    }

    std::string loud, quiet, other, silent;
};

TEST_F(ReplayGainJob, TracksAndAlbumsGetTheirGainInEveryFormat) {
    const Format formats[] = {
        {exporter::kMp3, ".mp3", 44100, false},  {exporter::kAiff, ".aif", 44100, true},
        {exporter::kWma, ".wma", 44100, false},  {exporter::kOgg, ".ogg", 44100, false},
        {exporter::kFlac, ".flac", 44100, true}, {exporter::kOpus, ".opus", 48000, false}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        fs::remove_all(out);
        auto job = runner(f.index, exporter::kHigh);
        job->setReplayGain(true);
        ASSERT_TRUE(job->start(rows(), nullptr));
        runToEnd(*job);
        ASSERT_EQ(job->converted(), 4) << ::testing::PrintToString(job->report());
        const std::string ext = f.extension;
        // Nothing but the outputs: every copy made for the tags is gone.
        EXPECT_EQ(filesBelow(out), (std::set<std::string>{
                                       "Band/First/1 Loud" + ext, "Band/First/2 Quiet" + ext,
                                       "Band/First/3 Silent" + ext, "Band/Second/1 Other" + ext}));
        const std::string first = out + "/Band/First/", second = out + "/Band/Second/";

        // Each track's values against the audio it was encoded from (a lossless file holds it).
        auto reference = [&](const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs) {
            auto r = f.lossless ? referenceLoudness(outputs) : referenceLoudness(inputs, f.rate, 2);
            EXPECT_TRUE(r.ok);
            return r;
        };
        struct Track {
            std::string input, output;
        } tracks[] = {{loud, first + "1 Loud" + ext},
                      {quiet, first + "2 Quiet" + ext},
                      {other, second + "1 Other" + ext}};
        for (const Track& t : tracks) {
            SCOPED_TRACE(t.output);
            auto tags = tagsOf(t.output);
            const auto r = reference({t.input}, {t.output});
            EXPECT_NEAR(gainOf(tags["REPLAYGAIN_TRACK_GAIN"]), -18.0 - r.integrated, 0.1);
            EXPECT_NEAR(peakOf(tags["REPLAYGAIN_TRACK_PEAK"]), r.samplePeak,
                        f.lossless ? 2e-6 : 0.01 * r.samplePeak);
            if (ext == ".opus") {
                // Q7.8 against -23 LUFS: 5 dB below the ReplayGain, in 1/256 dB.
                const double r128 = std::strtod(tags["R128_TRACK_GAIN"].c_str(), nullptr) / 256;
                EXPECT_NEAR(r128, gainOf(tags["REPLAYGAIN_TRACK_GAIN"]) - 5.0, 0.01);
            } else {
                EXPECT_EQ(tags.count("R128_TRACK_GAIN"), 0u);
            }
        }
        // The first album: its two measured tracks share its values; the silent one has none.
        auto a = tagsOf(first + "1 Loud" + ext), b = tagsOf(first + "2 Quiet" + ext);
        EXPECT_EQ(a["REPLAYGAIN_ALBUM_GAIN"], b["REPLAYGAIN_ALBUM_GAIN"]);
        EXPECT_EQ(a["REPLAYGAIN_ALBUM_PEAK"], a["REPLAYGAIN_TRACK_PEAK"]);  // the louder one's
        EXPECT_EQ(b["REPLAYGAIN_ALBUM_PEAK"], a["REPLAYGAIN_TRACK_PEAK"]);
        const auto album =
            reference({loud, quiet}, {first + "1 Loud" + ext, first + "2 Quiet" + ext});
        EXPECT_NEAR(gainOf(a["REPLAYGAIN_ALBUM_GAIN"]), -18.0 - album.integrated, 0.1);
        if (ext == ".opus") EXPECT_EQ(a["R128_ALBUM_GAIN"], b["R128_ALBUM_GAIN"]);
        auto silentTags = tagsOf(first + "3 Silent" + ext);
        EXPECT_EQ(silentTags.count("REPLAYGAIN_TRACK_GAIN"), 0u);
        EXPECT_EQ(silentTags.count("REPLAYGAIN_ALBUM_GAIN"), 0u);
        EXPECT_EQ(silentTags["title"], "Silent");
        // An album of one: its album is its track.
        auto c = tagsOf(second + "1 Other" + ext);
        EXPECT_EQ(c["REPLAYGAIN_ALBUM_GAIN"], c["REPLAYGAIN_TRACK_GAIN"]);
        EXPECT_EQ(c["title"], "Other");
        EXPECT_EQ(c["album"], "Second");

        int notes = 0;
        for (const std::string& line : job->report()) {
            if (line.find("no ReplayGain") == std::string::npos) continue;
            ++notes;
            EXPECT_TRUE(line.starts_with("File '3 Silent' completed in ")) << line;
            EXPECT_TRUE(
                line.ends_with("; no ReplayGain tags: the audio is too short or too "
                               "quiet to measure"))
                << line;
        }
        EXPECT_EQ(notes, 1);
    }
}

TEST_F(ReplayGainJob, TheInputsCoverStaysInTheTaggedFiles) {
    const std::string jpeg = dir.file("cover.jpg"), mp3 = dir.file("covered.mp3");
    ASSERT_TRUE(testing_support::writePicture(jpeg, 48, 48));
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + shellQuote(other) + " -i " +
                           shellQuote(jpeg) +
                           " -map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic "
                           "-metadata:s:v comment='Cover (front)' " +
                           shellQuote(mp3))
                              .c_str()),
              0);
    for (int format : {exporter::kMp3, exporter::kAiff, exporter::kWma, exporter::kOgg,
                       exporter::kFlac, exporter::kOpus}) {
        const std::string ext =
            exporter::formatKey(format) == "aiff" ? ".aif" : "." + exporter::formatKey(format);
        SCOPED_TRACE(ext);
        fs::remove_all(out);
        auto job = runner(format, exporter::kHigh);
        job->setReplayGain(true);
        ASSERT_TRUE(
            job->start(exporter::RowList({row("1", "Band", "Covered", "Art", mp3)}), nullptr));
        runToEnd(*job);
        ASSERT_EQ(job->converted(), 1) << ::testing::PrintToString(job->report());
        const std::string file = out + "/Band/Art/1 Covered" + ext;
        EXPECT_EQ(tagsOf(file).count("REPLAYGAIN_ALBUM_GAIN"), 1u);
        const auto cover = testing_support::embeddedCover(file, dir.path().string());
        EXPECT_TRUE(cover.found) << cover.readerOutput;
        EXPECT_EQ(cover.bytes, fileContent(jpeg));
    }
}

TEST_F(ReplayGainJob, WithoutTheOptionAndInWavNoGainIsWritten) {
    struct Case {
        const char* name;
        int format;
        bool option;
        const char* extension;
    } cases[] = {{"option off (the default)", exporter::kMp3, false, ".mp3"},
                 {"wav has no place for it", exporter::kWav, true, ".wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        auto job = runner(c.format, exporter::kHigh);
        EXPECT_FALSE(job->replayGain());
        if (c.option) job->setReplayGain(true);
        ASSERT_TRUE(job->start(rows(), nullptr));
        runToEnd(*job);
        EXPECT_EQ(job->converted(), 4);
        for (const std::string& file : filesBelow(out)) {
            for (const auto& [key, value] : tagsOf(out + "/" + file))
                EXPECT_EQ(key.find("REPLAYGAIN"), std::string::npos) << file << " " << key;
        }
        for (const std::string& line : job->report())
            EXPECT_EQ(line.find("ReplayGain"), std::string::npos) << line;
    }
}

TEST_F(ReplayGainJob, TheCommandLineTagsAnAlbumReadBackByMetaflac) {
    const std::string program = REZEVUD_CONVERT;
    auto run = testing_support::runConverter(
        program, dir.path().string(),
        {"--replaygain", "--format=flac", "--priority=medium", "--output=" + out, loud, quiet});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::map<std::string, std::string> albumGains;
    for (const char* name : {"loud.flac", "quiet.flac"}) {
        const std::string path = out + "/Unknown artist/Unknown album/" + name;
        const std::string list = testing_support::commandOutput(
            "metaflac --list --block-type=VORBIS_COMMENT " + shellQuote(path));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(list, m, std::regex(R"(REPLAYGAIN_TRACK_GAIN=(\S+ dB))")))
            << list;
        const auto r = referenceLoudness({path});
        EXPECT_NEAR(gainOf(m[1]), -18.0 - r.integrated, 0.1);
        ASSERT_TRUE(std::regex_search(list, m, std::regex(R"(REPLAYGAIN_ALBUM_GAIN=(\S+ dB))")))
            << list;
        albumGains[name] = m[1];
    }
    EXPECT_EQ(albumGains["loud.flac"], albumGains["quiet.flac"]);
    const auto album = referenceLoudness({out + "/Unknown artist/Unknown album/loud.flac",
                                          out + "/Unknown artist/Unknown album/quiet.flac"});
    EXPECT_NEAR(gainOf(albumGains["loud.flac"]), -18.0 - album.integrated, 0.1);
}

TEST_F(ReplayGainJob, ARewriteThatFailsLeavesTheFileConvertedUntaggedAndSaysSo) {
    const std::string program = REZEVUD_CONVERT;
    const std::string file = out + "/Unknown artist/Unknown album/loud.flac";
    auto plain = testing_support::runConverter(program, dir.path().string(),
                                               {"--format=flac", "--output=" + out, loud});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string untagged = fileContent(file);
    ASSERT_FALSE(untagged.empty());
    fs::remove_all(out);
    // Room for the converted file, not for its copy with the tags.
    const std::string limit = "prlimit --fsize=" + std::to_string(untagged.size() + 16) + " ";
    auto run = testing_support::runConverter(
        program, dir.path().string(), {"--replaygain", "--format=flac", "--output=" + out, loud},
        limit);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("File 'loud' completed in "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("; no ReplayGain tags: "), std::string::npos) << run.out;
    EXPECT_EQ(fileContent(file), untagged);
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{"Unknown artist/Unknown album/loud.flac"}));
}

}  // namespace
