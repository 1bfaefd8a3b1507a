/*
 * Drives JobRunner through whole conversion jobs with the jobtest fixture. Each test builds a
 * RowList of tagged rows that point at generated tones, starts the job, ticks it to its end with
 * runToEnd, and then checks the counters, the report lines, the files written below out and the
 * message sent to the page. The recorder observer answers overwrite questions and sees progress.
 * NestedAsker instead runs the runner's ticks from inside its question, so the two question tests
 * can check that only one box is open at a time. The disc tests install a cda opener that opens a
 * plain tone, and they reset it and the drive flags once the job has ended.
 */
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "core/Settings.h"
#include "export/JobRunner.h"
#include "export/Priority.h"
#include "media/DriveChangeFlags.h"
#include "media/InputOpener.h"
#include "support/ConverterRun.h"
#include "support/CoverReader.h"
#include "transcoder/StopFlag.h"

namespace {

using namespace jobtest;

TEST_F(JobTest, ConvertsTickedRowsIntoArtistAndAlbumFolders) {
    const std::string wav = tone("in.wav", 1.0);
    // Rows with characters that do not fit in file names, a row with no artist or album, a row
    // whose names are only dots, and an unticked row; the raw tuple is the unticked one.
    exporter::RowList rows({
        row("3", "AC/DC", "Live?", "Live: 1992", wav, "Rock"),
        row("", "", "Untagged", "", wav),
        row("7", "..", "", ".", wav),
        {false, {"9", "Skipped", "Skipped", "Skipped", "", "", wav}},
    });
    msg::Obj page;
    page.init("TabAudioCD");
    auto job = runner(exporter::kMp3, exporter::kHigh, &page);
    ASSERT_TRUE(job->start(rows, nullptr));
    // Only ticked rows count: four rows with one unticked give a total of 3, and the test expects
    // one worker for each of them.
    EXPECT_EQ(job->total(), 3);
    EXPECT_EQ(job->workersStarted(), 3);
    runToEnd(*job);
    EXPECT_EQ(job->converted(), 3) << ::testing::PrintToString(job->report());
    EXPECT_EQ(job->failed(), 0);
    // Traced from the rows: "AC/DC" becomes the folder "AC-DC" and "Live: 1992" becomes "Live.
    // 1992"; empty artist and album go under the "Unknown" folders, and with no track number the
    // file is the bare title; ".." and "." become "_", and track 7 with an empty title gives "7
    // .mp3".
    EXPECT_EQ(filesBelow(out),
              (std::set<std::string>{"AC-DC/Live. 1992/3 Live.mp3",
                                     "Unknown artist/Unknown album/Untagged.mp3", "_/_/7 .mp3"}));

    auto tags = tagsOf(out + "/AC-DC/Live. 1992/3 Live.mp3");
    EXPECT_EQ(tags["artist"], "AC/DC");
    EXPECT_EQ(tags["title"], "Live?");
    EXPECT_EQ(tags["album"], "Live: 1992");
    EXPECT_EQ(tags["genre"], "Rock");
    EXPECT_EQ(tags["track"], "3");
    // The "Unknown" names are folders only; the file's tags stay empty.
    tags = tagsOf(out + "/Unknown artist/Unknown album/Untagged.mp3");
    EXPECT_EQ(tags.count("artist"), 0u);
    EXPECT_EQ(tags.count("album"), 0u);

    // Counts the per-file "File '...' completed in" lines; each converted row adds one.
    int completed = 0;
    for (const std::string& line : job->report()) {
        completed +=
            line.starts_with("File '") && line.find("' completed in ") != std::string::npos;
    }
    EXPECT_EQ(completed, 3);
    // The two summary lines sit just before the report's last line, so they are read from the end.
    EXPECT_EQ(job->report().end()[-3], "Files Converted successful: 3/3");
    EXPECT_EQ(job->report().end()[-2], "Files Not Converted: 0/3");
    EXPECT_EQ(job->totalLabel(), "Completed: 3/3");
    // Three albums: the page is told, with no common folder.
    auto told = page.takeNext();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->name, "END_CONVERSION");
    EXPECT_EQ(told->text, "");
}

// Both rows share artist A and album B, so the end message carries that one folder, out + "/A/B".
TEST_F(JobTest, OneAlbumTellsThePageItsFolder) {
    const std::string wav = tone("in.wav", 0.5);
    msg::Obj page;
    page.init("TabAudioCD");
    auto job = runner(exporter::kWav, exporter::kMedium, &page);
    ASSERT_TRUE(job->start(
        exporter::RowList({row("1", "A", "One", "B", wav), row("2", "A", "Two", "B", wav)}),
        nullptr));
    EXPECT_EQ(job->workersStarted(), 2);
    runToEnd(*job);
    EXPECT_EQ(job->converted(), 2);
    auto told = page.takeNext();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->name, "END_CONVERSION");
    EXPECT_EQ(told->text, out + "/A/B");
}

TEST_F(JobTest, OverwriteNoKeepsTheFileAndYesReplacesIt) {
    const std::string wav = tone("in.wav", 0.5);
    const std::string target = out + "/A/B/01 Song.wav";
    fs::create_directories(out + "/A/B");
    // An existing target, so the engine must ask before it writes.
    std::ofstream(target, std::ios::binary) << "precious bytes";
    exporter::RowList rows({row("01", "A", "Song", "B", wav)});

    auto job = runner(exporter::kWav, exporter::kHigh);
    recorder.answer = false;
    ASSERT_TRUE(job->start(rows, nullptr));
    runToEnd(*job);
    EXPECT_EQ(readAll(target), "precious bytes");
    EXPECT_EQ(job->failed(), 1);
    EXPECT_EQ(job->report()[1], "ERROR:   converting file '01 Song':   Not overwriting");
    ASSERT_EQ(recorder.questions.size(), 1u);
    EXPECT_EQ(recorder.questions[0],
              "File   '" + target + "'\r\nalready exists, you want overwrite it?");

    recorder.answer = true;
    // Restarting the same runner must clear the counters and the report of the refused job.
    ASSERT_TRUE(job->start(rows, nullptr));  // a second job in the same runner
    runToEnd(*job);
    EXPECT_EQ(job->converted(), 1);
    // Six lines, as for one file: header, result, blank, two summaries and the last line.
    EXPECT_EQ(job->report().size(), 6u);  // the report starts afresh
    // A replaced WAV starts with the "RIFF" header instead of the old bytes.
    EXPECT_EQ(readAll(target).substr(0, 4), "RIFF");
}

TEST_F(JobTest, UnreadableInputLeavesAnExistingOutputAlone) {
    // A text file posing as WAV, next to none.wav, which is never created.
    std::ofstream(dir.file("broken.wav")) << "not audio at all";
    fs::create_directories(out + "/A/B");
    std::ofstream(out + "/A/B/Song.wav") << "keep me";
    auto job = runner(exporter::kWav, exporter::kHigh);
    ASSERT_TRUE(job->start(exporter::RowList({row("", "A", "Song", "B", dir.file("broken.wav")),
                                              row("", "A", "Gone", "B", dir.file("none.wav"))}),
                           nullptr));
    runToEnd(*job);
    EXPECT_EQ(job->failed(), 2);
    // No question is asked: both inputs fail before any output check, so the existing Song.wav is
    // never offered for overwriting.
    EXPECT_TRUE(recorder.questions.empty());
    EXPECT_EQ(readAll(out + "/A/B/Song.wav"), "keep me");
    EXPECT_FALSE(fs::exists(out + "/A/B/Gone.wav"));
    for (int line : {1, 2}) {
        EXPECT_TRUE(job->report()[line].starts_with("ERROR:   converting file '"))
            << job->report()[line];
        // "Song" and "Gone" are both four letters, so this one bound shows that some reason
        // follows the prefix on both lines.
        EXPECT_GT(job->report()[line].size(),
                  std::string("ERROR:   converting file 'Gone':   ").size())
            << "the engine's reason is missing";
    }
}

TEST_F(JobTest, StopWhileTwoWorkersConvertDropsTheRest) {
    // Forty seconds of tone, so that both conversions are still running when stop is called.
    const std::string wav = tone("long.wav", 40.0);
    exporter::RowList rows({row("1", "A", "First", "B", wav), row("2", "A", "Second", "B", wav),
                            row("3", "A", "Third", "B", wav)});
    auto job = runner(exporter::kMp3, exporter::kMedium);
    bool stopped = false;
    // percent is indexed by worker slot; slot 0 and slot 1 both being between 1 and 99 means two
    // engines are mid-file.
    recorder.onProgress = [&] {
        // Both workers are inside their runs once each slot has moved.
        if (!stopped && recorder.percent[0] >= 1 && recorder.percent[1] >= 1 &&
            recorder.percent[0] < 100 && recorder.percent[1] < 100) {
            stopped = true;
            job->stop();
        }
    };
    ASSERT_TRUE(job->start(rows, nullptr));
    runToEnd(*job);
    ASSERT_TRUE(stopped) << "the conversions ended before they could be stopped";
    // The stopped pair counts as failed, and the third row is never started, so it counts in
    // neither number but stays in the total of 3.
    EXPECT_EQ(job->converted(), 0);
    EXPECT_EQ(job->failed(), 2);
    std::multiset<std::string> lines(job->report().begin() + 1, job->report().begin() + 3);
    EXPECT_EQ(lines, (std::multiset<std::string>{
                         "ERROR:   converting file '1 First':   Operation interrupted.",
                         "ERROR:   converting file '2 Second':   Operation interrupted."}));
    EXPECT_EQ(job->report().end()[-3], "Files Converted successful: 0/3");
    EXPECT_EQ(job->report().end()[-2], "Files Not Converted: 2/3");
    EXPECT_TRUE(filesBelow(out).empty());
    // The engines' stop flag must be back to 0 after the job.
    EXPECT_EQ(mffmpg::stopFlag(), 0);  // later engines of the process must still run
    for (auto& [slot, labels] : recorder.labels) {
        for (const std::string& label : labels) EXPECT_EQ(label.find("Third"), std::string::npos);
    }
}

TEST_F(JobTest, DiscChangedDuringTheJobFailsItsTracks) {
    const std::string wav = tone("track.wav", 0.5);
    // Any .cda path opens the short tone, so the disc track converts like a file unless the drive
    // is flagged.
    media::setCdaOpener([wav](AVFormatContext** ctx, const std::string&, AVDictionary** options,
                              std::unique_ptr<media::InputResource>&) {
        return avformat_open_input(ctx, wav.c_str(), nullptr, options);
    });
    const std::string drive = dir.file("disc.cue");
    // Marks the drive as changed, so its track must fail with "CD '<drive>' removed" while the
    // plain file still converts.
    media::driveChangeFlags::set(drive);
    auto job = runner(exporter::kWav, exporter::kHigh);
    ASSERT_TRUE(job->start(exporter::RowList({row("01", "A", "Intro", "B", drive + "/Track01.cda"),
                                              row("02", "A", "Song", "B", wav)}),
                           nullptr));
    runToEnd(*job);
    // The opener and the flags are reset before the checks, so a failed expectation still leaves
    // them cleared.
    media::driveChangeFlags::clearAll();
    media::setCdaOpener({});
    EXPECT_EQ(job->converted(), 1);
    EXPECT_EQ(job->failed(), 1);
    EXPECT_NE(std::find(job->report().begin(), job->report().end(),
                        "ERROR:   converting file '01 Intro':   CD '" + drive + "' removed"),
              job->report().end());
    EXPECT_EQ(filesBelow(out), std::set<std::string>{"A/B/02 Song.wav"});
}

// The disc's cover goes into its extracted tracks only; a file keeps its own picture, and a
// file without one, or a track of another disc, gets none.
TEST_F(JobTest, DiscCoverGoesIntoItsTracksAndFilesKeepTheirOwn) {
    const std::string wav = tone("track.wav", 0.5);
    media::setCdaOpener([wav](AVFormatContext** ctx, const std::string&, AVDictionary** options,
                              std::unique_ptr<media::InputResource>&) {
        return avformat_open_input(ctx, wav.c_str(), nullptr, options);
    });
    const std::string discCover = dir.file("disc.jpg"), ownCover = dir.file("own.png");
    ASSERT_TRUE(testing_support::writePicture(discCover, 64, 48));
    ASSERT_TRUE(testing_support::writePicture(ownCover, 40, 30));
    const std::string tagged = dir.file("tagged.mp3");
    // Builds tagged.mp3 from the tone with ownCover attached as its picture stream.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + testing_support::shellQuote(wav) + " -i " +
                           testing_support::shellQuote(ownCover) +
                           " -map 0 -map 1 -c:v copy -disposition:v attached_pic " +
                           testing_support::shellQuote(tagged))
                              .c_str()),
              0);
    const std::string picture = testing_support::fileContent(discCover);
    const std::string drive = dir.file("disc.cue"), otherDrive = dir.file("other.cue");
    auto job = runner(exporter::kFlac, exporter::kHigh);
    // The cover belongs to this drive only; the track of otherDrive shares the row shape but must
    // get no picture.
    job->setDiscCover(drive, {picture.begin(), picture.end()});
    ASSERT_TRUE(job->start(
        exporter::RowList({row("01", "A", "Disc", "B", drive + "/Track01.cda"),
                           row("02", "A", "Other disc", "B", otherDrive + "/Track01.cda"),
                           row("03", "A", "Own", "B", tagged), row("04", "A", "None", "B", wav)}),
        nullptr));
    runToEnd(*job);
    media::setCdaOpener({});
    EXPECT_EQ(job->converted(), 4) << ::testing::PrintToString(job->report());

    // A scratch folder for embeddedCover to work in.
    const std::string scratch = dir.path().string();
    auto cover = [&](const char* name) {
        return testing_support::embeddedCover(out + "/A/B/" + name, scratch);
    };
    const auto disc = cover("01 Disc.flac");
    ASSERT_TRUE(disc.found) << disc.readerOutput;
    EXPECT_TRUE(disc.bytes == picture);
    EXPECT_EQ(disc.mime, "image/jpeg");
    const auto own = cover("03 Own.flac");
    ASSERT_TRUE(own.found) << own.readerOutput;
    EXPECT_TRUE(own.bytes == testing_support::fileContent(ownCover));
    EXPECT_EQ(own.mime, "image/png");
    EXPECT_FALSE(cover("02 Other disc.flac").found);
    EXPECT_FALSE(cover("04 None.flac").found);
}

// An observer whose question box runs the runner's ticks while it is open, as a modal box
// runs the dialog's timer.
class NestedAsker : public Recorder {
public:
    // Decides the answer; it may tick the runner itself before returning.
    std::function<bool(const std::string& text)> onAsk;
    // How many askOverwrite calls are open at once; deepest keeps the highest value, and the tests
    // expect it to stay at 1.
    int depth = 0;
    int deepest = 0;

    bool askOverwrite(const std::string& text, const std::string&) override {
        ++depth;
        deepest = std::max(deepest, depth);
        questions.push_back(text);
        const bool yes = onAsk(text);
        --depth;
        return yes;
    }
};

// Ticks `job` (inside a question) until `done`, with a bound so that a fault fails instead of
// hanging.
void tickUntil(JobRunner& job, const std::function<bool()>& done) {
    // At most 600 ticks of 50 ms, about 30 seconds, before the assertion fails.
    for (int i = 0; i < 600 && !done(); ++i) job.waitAndTick(std::chrono::milliseconds(50));
    ASSERT_TRUE(done());
}

TEST_F(JobTest, QuestionsWaitForTheOneOnScreenWhileTheJobGoesOn) {
    const std::string wav = tone("in.wav", 0.5);
    fs::create_directories(out + "/A/B");
    std::ofstream(out + "/A/B/01 Keep.wav") << "keep me";
    std::ofstream(out + "/A/B/02 Replace.wav") << "replace me";
    exporter::RowList rows({row("01", "A", "Keep", "B", wav), row("02", "A", "Replace", "B", wav)});

    NestedAsker asker;
    JobRunner job(&asker);
    job.setFormatIndex(exporter::kWav);
    job.setPriorityIndex(exporter::kHigh);
    job.setOutputFolder(out);
    // The first question, for Keep, is held open until the other worker's question is queued; that
    // question must wait rather than open on top. Only the Replace question gets Yes.
    asker.onAsk = [&](const std::string& text) {
        // The first box stays open until the other worker's question has come in.
        if (asker.questions.size() == 1) tickUntil(job, [&] { return job.questionsWaiting() > 0; });
        return text.find("Replace") != std::string::npos;
    };
    ASSERT_TRUE(job.start(rows, nullptr));
    EXPECT_EQ(job.workersStarted(), 2);
    runToEnd(job);

    EXPECT_EQ(asker.questions.size(), 2u);
    EXPECT_EQ(asker.deepest, 1) << "a second box opened on top of the first";
    EXPECT_EQ(job.converted(), 1);
    EXPECT_EQ(job.failed(), 1);
    EXPECT_EQ(readAll(out + "/A/B/01 Keep.wav"), "keep me");
    EXPECT_EQ(readAll(out + "/A/B/02 Replace.wav").substr(0, 4), "RIFF");
}

TEST_F(JobTest, AnAnswerGivenAfterStopReachesNoEngineOfTheNextJob) {
    const std::string wav = tone("in.wav", 0.5);
    const std::string target = out + "/A/B/01 Song.wav";
    fs::create_directories(out + "/A/B");
    std::ofstream(target) << "precious bytes";
    exporter::RowList rows({row("01", "A", "Song", "B", wav)});

    NestedAsker asker;
    JobRunner job(&asker);
    job.setFormatIndex(exporter::kWav);
    job.setOutputFolder(out);
    // The second call is the new job's question: answering No keeps the file.
    asker.onAsk = [&](const std::string&) {
        if (asker.questions.size() > 1) return false;
        // Stop while the box is open: the engine gives up waiting and the job ends.
        job.stop();
        tickUntil(job, [&] { return !job.running(); });
        EXPECT_EQ(job.report()[1], "ERROR:   converting file '01 Song':   Not overwriting");
        // A new job asks about the same file from an engine of the same number...
        EXPECT_TRUE(job.start(rows, nullptr));
        tickUntil(job, [&] { return job.questionsWaiting() > 0; });
        // ...and the late Yes to the first question must not answer it.
        return true;
    };
    ASSERT_TRUE(job.start(rows, nullptr));
    runToEnd(job);

    EXPECT_EQ(asker.questions.size(), 2u);
    EXPECT_EQ(asker.deepest, 1);
    EXPECT_EQ(job.failed(), 1);
    EXPECT_EQ(job.report()[1], "ERROR:   converting file '01 Song':   Not overwriting");
    EXPECT_EQ(readAll(target).substr(0, 32), "precious bytes");
}

}  // namespace
