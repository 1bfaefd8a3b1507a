// The command line's job in process: inputs to rows, options over the stored settings, a disc
// image named, and a whole conversion. What only a process shows (exit codes, signals, the
// terminal) is tested on the program in tests/export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "cd/CdaInput.h"
#include "cd/DiscImageFixture.h"
#include "convert/ConvertJob.h"
#include "core/Settings.h"
#include "export/ListFile.h"
#include "media/TrackPath.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "transcoder/MediaLibrary.h"

namespace {

namespace fs = std::filesystem;
namespace listfile = exporter::listfile;

class ConvertJobTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        mffmpg::initMediaLibrary();
        cd::registerCdInput();
    }

    void SetUp() override {
        testing_support::SineTone tone;
        tone.frames = 11025;
        ASSERT_TRUE(testing_support::writeSineWav(dir.file("tone.wav"), tone));
        settings = std::make_unique<core::Settings>(dir.file("settings.ini"));
        // No lookup leaves the machine: the reachability check is refused at once.
        settings->writeString("Settings", "Reachability_Host", "127.0.0.1:1");
    }

    // The paths of the gathered rows, with their ticks.
    static std::vector<std::pair<bool, std::string>> paths(const convert::ConvertJob& job) {
        std::vector<std::pair<bool, std::string>> out;
        const exporter::ItemRows& rows = job.rows();
        for (int i = 0; i < rows.rowCount(); ++i)
            out.emplace_back(!rows.isUnticked(i), rows.cell(i, 7));
        return out;
    }

    testing_support::TempDir dir;
    std::unique_ptr<core::Settings> settings;
};

TEST_F(ConvertJobTest, InputsBecomeTheRowsTheListWouldHold) {
    fs::create_directories(dir.file("folder/sub"));
    fs::copy_file(dir.file("tone.wav"), dir.file("folder/b.wav"));
    fs::copy_file(dir.file("tone.wav"), dir.file("folder/sub/a.wav"));
    std::ofstream(dir.file("folder/notes.zzz")) << "not media";
    std::ofstream(dir.file("notes.zzz")) << "not media";
    listfile::List list{listfile::kAudioType, {{false, {"", "", "Kept", "", "", "", "/x/y.flac"}}}};
    {
        std::ofstream out(dir.file("saved.vovaru"), std::ios::binary);
        listfile::writeList(out, list);
    }
    convert::ConvertJob job(*settings, nullptr);
    testing::internal::CaptureStderr();
    job.addInputs({dir.file("tone.wav"), dir.file("folder"), dir.file("tone.wav"),
                   dir.file("saved.vovaru"), dir.file("missing.wav"), dir.file("notes.zzz")});
    const std::string errors = testing::internal::GetCapturedStderr();

    // A file named twice is listed once; folders give their media files, sorted.
    EXPECT_EQ(paths(job),
              (std::vector<std::pair<bool, std::string>>{{true, dir.file("tone.wav")},
                                                         {true, dir.file("folder/b.wav")},
                                                         {true, dir.file("folder/sub/a.wav")},
                                                         {false, "/x/y.flac"}}));
    EXPECT_EQ(job.takenRows(), 3);
    EXPECT_EQ(errors, "rezevud-convert: '" + dir.file("missing.wav") +
                          "': no such file or folder\nrezevud-convert: '" + dir.file("notes.zzz") +
                          "': not a supported media file\n");
    EXPECT_FALSE(job.allConverted());
}

TEST_F(ConvertJobTest, OptionsApplyOverTheStoredSettingsOrSayWhyNot) {
    struct Case {
        convert::ConvertOptions options;
        std::string storedOutput;
        std::string error;  // a prefix of it
    };
    auto with = [](std::string format, auto set) {
        convert::ConvertOptions o;
        o.format = std::move(format);
        o.output = "/tmp/out";
        set(o);
        return o;
    };
    const Case cases[] = {
        {with("wav", [](auto& o) { o.bitrate = 128; }), "", "--bitrate does not apply to wav"},
        {with("mp3", [](auto& o) { o.bitrate = 17; }), "", "invalid bit rate '17' (one of "},
        {with("flac", [](auto& o) { o.codec = "x"; }), "", "--codec does not apply to flac"},
        {with("mp3", [](auto& o) { o.compressionLevel = 3; }), "",
         "--compression-level does not apply to mp3"},
        {with("wav", [](auto& o) { o.rate = 12345; }), "", "invalid sample rate '12345' (one of "},
        {with("wav", [](auto& o) { o.output.reset(); }), "",
         "no output folder: give one with --output"},
        {with("wav", [](auto& o) { o.output.reset(); }), "/stored", ""},
        {with("flac", [](auto& o) { o.channels = 2; }), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.empty() ? c.storedOutput : c.error);
        settings->writeString("Settings", "Audio_SavePath", c.storedOutput);
        convert::ConvertJob job(*settings, nullptr);
        const std::string error = job.configure(c.options);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(error.empty(), c.error.empty());
        if (error.empty()) {
            EXPECT_EQ(job.runner().outputFolder(), c.options.output.value_or(c.storedOutput));
        }
    }
}

TEST_F(ConvertJobTest, ConvertsInProcessAsTheDialogDoes) {
    convert::ConvertOptions options;
    options.format = "flac";
    options.output = dir.file("out");
    convert::ConvertJob job(*settings, nullptr);
    ASSERT_EQ(job.configure(options), "");
    job.addInputs({dir.file("tone.wav")});
    ASSERT_TRUE(job.start());
    while (job.runner().running()) job.runner().waitAndTick(std::chrono::milliseconds(20));
    job.finish();
    EXPECT_TRUE(job.allConverted());
    EXPECT_EQ(job.runner().converted(), 1);
    bool found = false;
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("out")))
        found = found || entry.path().filename() == "tone.flac";
    EXPECT_TRUE(found);
}

TEST_F(ConvertJobTest, ADiscImageGivesItsNamedTracksAndNoCoverWithoutANetwork) {
    cdtest::CdTextEncoder enc;
    enc.add(0x80, {"Image Album", "Opening Song", "Closing Song"});
    enc.add(0x81, {"Image Band", "Image Band", "Image Band"});
    fs::create_directories(dir.file("disc"));
    const cdtest::DiscImage image =
        cdtest::makeDiscImage(dir.file("disc"), {{200}, {160}}, enc.bytes(false));

    // A CUE sheet whose data file is missing holds no audio CD.
    std::ofstream(dir.file("disc/none.cue")) << "FILE \"none.bin\" BINARY\n";
    convert::ConvertJob job(*settings, nullptr);
    testing::internal::CaptureStderr();
    job.addInputs({image.cue, dir.file("disc/none.cue")});
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(job.rows().rowCount(), 2);
    const exporter::ItemRows::Row& first = job.rows().row(0);
    EXPECT_EQ(first.texts[1], "Image Band");
    EXPECT_EQ(first.texts[2], "Opening Song");
    EXPECT_EQ(first.texts[3], "Image Album");
    EXPECT_EQ(first.texts[6], media::trackPath(image.cue, 1));
    EXPECT_EQ(job.rows().cell(1, 7), media::trackPath(image.cue, 2));
    EXPECT_NE(errors.find("no audio CD could be read"), std::string::npos) << errors;
    EXPECT_FALSE(job.allConverted());
}

}  // namespace
