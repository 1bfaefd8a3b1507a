// The program's engine: instance numbers, its endpoint, the overwrite question, file
// descriptions.
#include <gtest/gtest.h>

#include <thread>

#include "core/Obj.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "transcoder/CMyFFMpegImpl.h"

namespace {

using namespace testing_support;

TEST(CMyFFMpegImpl, InstanceNumberNamesTheEndpointAndThePassLog) {
    mffmpg::CMyFFMpegImpl three(3);
    EXPECT_EQ(three.Instance(), 3);
    EXPECT_EQ(three.EndpointName(), "3");
    EXPECT_EQ(three.PassLogBase(), "ffmpeg2pass3");

    // -1 takes the next number of the process-wide counter.
    mffmpg::CMyFFMpegImpl a(-1), b(-1);
    EXPECT_GE(a.Instance(), 1);
    EXPECT_EQ(b.Instance(), a.Instance() + 1);
    EXPECT_EQ(b.EndpointName(), std::to_string(b.Instance()));
}

// Plays the job dialog: answers each overwrite question, or sets the stop flag instead.
void answerOnce(msg::Obj& dialog, int answer, const std::string& expectedPath,
                const std::string& expectedAsker) {
    auto question = dialog.waitNext(std::chrono::seconds(10));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->name, "OVERWRITE_FILE");
    EXPECT_EQ(question->text, expectedAsker);
    ASSERT_TRUE(question->payload.get<std::string>());
    EXPECT_EQ(*question->payload.get<std::string>(), expectedPath);
    if (answer < 0)
        mffmpg::setStopFlag(1);
    else
        msg::sendByName("DialogExport", question->text, "OVERWRITE_FILE",
                        msg::Payload::make<int>(answer));
}

TEST(CMyFFMpegImpl, AskOverwriteWithoutAJobDialogAnswersNo) {
    mffmpg::setStopFlag(0);
    mffmpg::CMyFFMpegImpl engine(1);
    EXPECT_FALSE(engine.AskOverwrite("/music/a.mp3"));
}

TEST(CMyFFMpegImpl, AskOverwriteWaitsForTheDialogsAnswerOrTheStopFlag) {
    msg::Obj dialog;
    dialog.init("DialogExport");
    struct Case {
        int answer;  // -1: the job is stopped instead
        bool overwrite;
    } cases[] = {{1, true}, {0, false}, {-1, false}};
    for (const Case& c : cases) {
        mffmpg::setStopFlag(0);
        mffmpg::CMyFFMpegImpl engine(2);
        std::thread dialogThread(answerOnce, std::ref(dialog), c.answer, "/music/a b.mp3", "2");
        EXPECT_EQ(engine.AskOverwrite("/music/a b.mp3"), c.overwrite) << c.answer;
        dialogThread.join();
    }
    mffmpg::setStopFlag(0);
}

TEST(CMyFFMpegImpl, DescribeFileListsFormatStreamsAndDuration) {
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, {44100, 2, 44100 * 62 / 10, 440.0, 0.5}));
    std::string text = "before\r\n";
    ASSERT_TRUE(mffmpg::DescribeFile(wav, text));
    EXPECT_EQ(text,
              "before\r\nFormat: WAV / WAVE (Waveform Audio)\r\nAudio: pcm_s16le\r\n"
              "Duration: 00:00:06\r\n");
    std::string none;
    EXPECT_FALSE(mffmpg::DescribeFile(dir.file("missing.wav"), none));
    EXPECT_EQ(none, "");
}

}  // namespace
