#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "core/Settings.h"
#include "export/JobRunner.h"
#include "export/Priority.h"
#include "media/DriveChangeFlags.h"
#include "media/InputOpener.h"

namespace {

using namespace jobtest;

TEST_F(JobTest, EmptyListRunsOneWorkerAndReportsZeroTwice) {
    msg::Obj page;
    page.init("TabAudioCD");
    auto job = runner(exporter::kMp3, exporter::kHigh, &page);
    ASSERT_TRUE(job->start(exporter::RowList(), nullptr));
    EXPECT_TRUE(job->running());
    EXPECT_EQ(job->workersStarted(), 1);
    runToEnd(*job);
    EXPECT_EQ(job->report(),
              (std::vector<std::string>{"Report:", "", "Files Converted successful: 0/0",
                                        "Files Not Converted: 0/0", ""}));
    EXPECT_EQ(job->totalLabel(), "Completed: 0/0");
    EXPECT_EQ(page.takeNext(), nullptr);  // no "END_CONVERSION" without a converted file
}

TEST_F(JobTest, StoredFormatAndPriorityAreReadAndWritten) {
    struct Case {
        std::optional<int> format;
        std::string priority;
        int formatIndex;
        int priorityIndex;
    };
    const Case cases[] = {{std::nullopt, "", 0, 3},
                          {3, "Low", 3, 1},
                          {9, "Turbo", 0, 3},
                          {-1, "Very", 0, 0},
                          {4, "Medium", 4, 2}};
    for (const Case& c : cases) {
        core::Settings settings(dir.file("settings.ini"));
        settings.writeString("Settings", "exportPriority", c.priority);
        if (c.format) settings.writeInt("Settings", "exportFormat", *c.format);
        JobRunner job;
        job.loadSettings(settings);
        EXPECT_EQ(job.formatIndex(), c.formatIndex);
        EXPECT_EQ(job.priorityIndex(), c.priorityIndex);
        fs::remove(dir.file("settings.ini"));
    }
    core::Settings settings(dir.file("settings.ini"));
    auto job = runner(exporter::kOgg, exporter::kLow);
    ASSERT_TRUE(job->start(exporter::RowList(), &settings));
    runToEnd(*job);
    EXPECT_EQ(settings.settingInt("exportFormat"), 4);
    EXPECT_EQ(settings.setting("exportPriority"), "Low");
}

TEST_F(JobTest, OutputFolderThatCannotBeCreatedStartsNothing) {
    std::ofstream(dir.file("plain")) << "x";
    CapturingPrompt prompt;
    core::UserPrompt* previous = core::setPrompt(&prompt);
    core::Settings settings(dir.file("settings.ini"));
    JobRunner job(&recorder);
    job.setOutputFolder(dir.file("plain") + "/music");
    EXPECT_FALSE(job.start(exporter::RowList({row("1", "A", "T", "B", "/x.wav")}), &settings));
    core::setPrompt(previous);
    EXPECT_FALSE(job.running());
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Error creating directory '" +
                                                        dir.file("plain") + "/music'"});
    EXPECT_FALSE(settings.settingInt("exportFormat"));
}

TEST_F(JobTest, EachTickHandlesAtMostTenMessages) {
    JobRunner job(&recorder);
    for (int i = 0; i < 25; ++i) {
        msg::sendByName("", "DialogExport", "SET_FILE_PROGRESS", msg::Payload::make<int>(2));
    }
    msg::sendByName("", "DialogExport", "NOBODY_KNOWS_ME");
    msg::sendByName("File: 3 Yesterday", "DialogExport", "SET_FILE_PROGRESS",
                    msg::Payload::make<int>(2));
    EXPECT_EQ(job.tick(), 10);
    EXPECT_EQ(job.slot(2).percent, 10);
    EXPECT_EQ(job.tick(), 10);
    EXPECT_EQ(job.tick(), 7);  // five steps, the unknown name (dropped) and the new file
    EXPECT_EQ(job.slot(2).label, "File: 3 Yesterday");
    EXPECT_EQ(job.slot(2).percent, 0);
    EXPECT_EQ(job.tick(), 0);
}

}  // namespace
