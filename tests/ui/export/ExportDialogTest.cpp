#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "core/BusyFlag.h"
#include "core/Obj.h"
#include "core/Settings.h"
#include "export/CExpCodecPages.h"
#include "export/ExportFormats.h"
#include "export/RowSource.h"
#include "support/MediaProbe.h"
#include "support/MediaTags.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "transcoder/MediaLibrary.h"
#include "ui/QtPrompt.h"
#include "ui/UiTestSupport.h"
#include "ui/export/CodecPageWidget.h"
#include "ui/export/ExportDialog.h"
#include "ui/export/FlacPageWidget.h"
#include "ui/export/GenericPageWidget.h"

namespace {

namespace fs = std::filesystem;
using exporter::EngineOption;
using testing_support::BeepCounter;
using testing_support::processUntil;
using testing_support::uiApp;
using K = EngineOption::Kind;

// What an output file's audio stream should be.
struct AudioStream {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

exporter::listfile::ListRow row(std::string track, std::string title, std::string path) {
    return {true, {track, "A", title, "B", "", "", path}};
}

// A prompt whose questions run a test's code on the thread that asks.
class ScriptedPrompt : public core::UserPrompt {
public:
    ScriptedPrompt() : previous_(core::setPrompt(this)) {}
    ~ScriptedPrompt() override { core::setPrompt(previous_); }

    void message(const std::string& text, const std::string&, Icon) override {
        messages.push_back(text);
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        questions.push_back(text);
        captions.push_back(caption);
        onUiThread.push_back(QThread::currentThread() == uiApp().thread());
        return onAsk ? onAsk() : answer;
    }

    std::vector<std::string> messages, questions, captions;
    std::vector<bool> onUiThread;
    bool answer = false;
    std::function<bool()> onAsk;

private:
    core::UserPrompt* previous_;
};

class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiApp();
        mffmpg::initMediaLibrary();
        wasBusy = core::isBusy();
        core::setBusy(false);
        out = dir.file("out");
    }
    void TearDown() override { core::setBusy(wasBusy); }

    std::string tone(const std::string& name, double seconds) {
        testing_support::SineTone sine;
        sine.frames = static_cast<std::int64_t>(seconds * 44100);
        EXPECT_TRUE(testing_support::writeSineWav(dir.file(name), sine));
        return dir.file(name);
    }
    // The dialog shown, with its pages filled.
    std::unique_ptr<ui::ExportDialog> open(const exporter::RowSource& source,
                                           msg::Obj* opener = nullptr) {
        auto dialog = std::make_unique<ui::ExportDialog>(nullptr, source, out, &settings, opener);
        dialog->show();
        EXPECT_TRUE(processUntil([&] { return dialog->runner().pagesFilled(); }));
        return dialog;
    }
    static bool convert(ui::ExportDialog& dialog) {
        QTest::mouseClick(dialog.convertButton(), Qt::LeftButton);
        return processUntil([&] { return !dialog.runner().running(); }, 60000);
    }

    testing_support::TempDir dir;
    core::Settings settings{dir.file("settings.ini")};
    std::string out;
    bool wasBusy = true;
};

TEST_F(ExportDialogTest, OpensWithTheStoredChoicesAndFillsThePagesOnceShown) {
    settings.writeInt(core::Settings::kSection, "exportFormat", exporter::kWma);
    settings.writeString(core::Settings::kSection, "exportPriority", "Lo");
    exporter::RowList rows;
    ui::ExportDialog dialog(nullptr, rows, out, &settings);
    auto* mp3 = static_cast<ui::CodecPageWidget*>(dialog.pageWidget(exporter::kMp3));
    auto* wav = static_cast<ui::GenericPageWidget*>(dialog.pageWidget(exporter::kWav));
    auto* ogg = static_cast<ui::CodecPageWidget*>(dialog.pageWidget(exporter::kOgg));

    EXPECT_EQ(dialog.windowTitle(), "Convert files");
    QStringList formats;
    for (int i = 0; i < dialog.formatList()->count(); ++i)
        formats << dialog.formatList()->itemText(i);
    EXPECT_EQ(formats, (QStringList{"Audio:  MPEG Layer 3 (.mp3)", "Audio:  Wave (.wav)",
                                    "Audio:  AIFF (.aif)", "Audio:  Windows Media Audio (.wma)",
                                    "Audio:  Ogg Vorbis (.ogg)", "Audio:  FLAC (.flac)",
                                    "Audio:  Opus (.opus)"}));
    EXPECT_EQ(dialog.formatList()->currentIndex(), exporter::kWma);
    EXPECT_EQ(dialog.advancedGroup()->title(), "Audio:  Windows Media Audio (.wma)");
    QStringList priorities;
    for (int i = 0; i < dialog.priorityList()->count(); ++i)
        priorities << dialog.priorityList()->itemText(i);
    EXPECT_EQ(priorities, (QStringList{"Very low", "Low", "Medium", "High"}));
    EXPECT_EQ(dialog.priorityList()->currentText(), "Low");
    EXPECT_TRUE(dialog.convertButton()->isDefault());
    EXPECT_TRUE(dialog.convertButton()->isEnabled());
    EXPECT_FALSE(dialog.stopButton()->isEnabled());
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
    EXPECT_EQ(dialog.totalLabel()->text(), "Total: ");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.slotText(i), "File: ");

    // Until the pages are filled the lists are empty and the label is the layout's "50%".
    EXPECT_EQ(mp3->qualityLabel()->text(), "50%");
    EXPECT_EQ(mp3->codecList()->count(), 0);
    EXPECT_EQ(wav->sampleRateList()->count(), 0);

    dialog.show();
    ASSERT_TRUE(processUntil([&] { return dialog.runner().pagesFilled(); }));
    EXPECT_EQ(mp3->codecList()->currentText(), "LAME");
    EXPECT_EQ(mp3->bitRateList()->currentText(), "192");
    EXPECT_EQ(mp3->slider()->value(), 10);
    EXPECT_EQ(mp3->slider()->maximum(), 13);
    EXPECT_EQ(mp3->qualityLabel()->text(), "Good");
    EXPECT_EQ(wav->sampleRateList()->currentText(), "44100");
    EXPECT_EQ(wav->channelList()->currentText(), "2 stereo");
    EXPECT_EQ(ogg->codecList()->currentText(), "Ogg Vorbis");
    EXPECT_FALSE(ogg->bitRateList()->isVisibleTo(&dialog));
    EXPECT_TRUE(mp3->bitRateList()->isVisibleTo(mp3));
    auto* flac = static_cast<ui::FlacPageWidget*>(dialog.pageWidget(exporter::kFlac));
    auto* opus = static_cast<ui::CodecPageWidget*>(dialog.pageWidget(exporter::kOpus));
    EXPECT_EQ(flac->slider()->maximum(), 8);
    EXPECT_EQ(flac->slider()->value(), 5);
    EXPECT_EQ(flac->levelLabel()->text(), "5");
    EXPECT_EQ(flac->sampleRateList()->currentText(), "As input");
    EXPECT_EQ(flac->channelList()->currentText(), "As input");
    EXPECT_EQ(opus->codecList()->currentText(), "Opus");
    EXPECT_EQ(opus->bitRateList()->count(), 8);
    EXPECT_EQ(opus->bitRateList()->currentText(), "128");
    EXPECT_EQ(opus->slider()->maximum(), 7);
    EXPECT_TRUE(opus->bitRateList()->isVisibleTo(opus));

    // The group box shows the chosen format's page only, under its description.
    for (int chosen : {exporter::kWav, exporter::kMp3}) {
        dialog.formatList()->setCurrentIndex(chosen);
        EXPECT_EQ(dialog.runner().formatIndex(), chosen);
        EXPECT_EQ(dialog.advancedGroup()->title(), dialog.formatList()->itemText(chosen));
        for (int i = 0; i < exporter::kFormatCount; ++i)
            EXPECT_EQ(dialog.pageWidget(i)->isVisible(), i == chosen) << i;
    }

    // Light grey behind the dialog, its controls and the pages.
    for (QWidget* w : std::initializer_list<QWidget*>{&dialog, dialog.pageWidget(exporter::kMp3),
                                                      dialog.pageWidget(exporter::kWav),
                                                      dialog.advancedGroup()}) {
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(245, 245, 245));
    }
}

TEST_F(ExportDialogTest, EveryControlHasAnAccessibleName) {
    exporter::RowList rows;
    auto dialog = open(rows);
    int controls = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QSlider*>(w) || qobject_cast<QProgressBar*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QGroupBox*>(w);
        if (!control) continue;
        ++controls;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->metaObject()->className();
    }
    EXPECT_GE(controls, 20);
    // The progress lines and the value labels of the pages are heard as they read.
    int fileLines = 0;
    for (const auto& heard : testing_support::heardObjects(dialog.get()))
        fileLines += heard.name == "File: ";
    EXPECT_EQ(fileLines, 4);
    EXPECT_EQ(testing_support::unheardLabels(dialog.get()), QStringList());
}

// The slider, the bit-rate list and the quality label move together, by the user's keys and
// clicks on the real controls.
TEST_F(ExportDialogTest, SliderBitRateListAndQualityLabelMoveTogether) {
    exporter::RowList rows;
    auto dialog = open(rows);
    auto* mp3 = static_cast<ui::CodecPageWidget*>(dialog->pageWidget(exporter::kMp3));
    dialog->formatList()->setCurrentIndex(exporter::kMp3);
    struct Step {
        std::function<void()> act;
        const char* bitRate;
        int position;
        const char* label;
    };
    const Step steps[] = {
        {[&] { QTest::keyClick(mp3->slider(), Qt::Key_Left); }, "160", 9, "Good"},
        {[&] { QTest::keyClick(mp3->slider(), Qt::Key_Left); }, "128", 8, "Medium"},
        {[&] { QTest::keyClick(mp3->slider(), Qt::Key_Left); }, "112", 7, "Low"},
        {[&] { QTest::keyClick(mp3->slider(), Qt::Key_End); }, "320", 13, "Excellent"},
        {[&] { QTest::keyClick(mp3->slider(), Qt::Key_Home); }, "32", 0, "Very bad"},
        {[&] { mp3->bitRateList()->setCurrentIndex(4); }, "64", 4, "Bad"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(mp3->bitRateList()->currentText(), step.bitRate);
        EXPECT_EQ(mp3->slider()->value(), step.position);
        EXPECT_EQ(mp3->qualityLabel()->text(), step.label);
    }
    auto& model = static_cast<exporter::CExpCodecPage&>(dialog->runner().page());
    EXPECT_EQ(model.bitRateIndex(), 4);
}

// Each format's page, set through its controls, gives the runner the engine options of that
// format, and the generated file comes out as that format.
TEST_F(ExportDialogTest, EveryFormatsPageStoresWhatTheRunnerExpects) {
    const std::string wav = tone("in.wav", 0.5);
    exporter::RowList rows({row("1", "Tone", wav)});
    msg::Obj opener;
    opener.init("TabAudioCD");
    auto dialog = open(rows, &opener);
    auto codec = [&](int format) {
        return static_cast<ui::CodecPageWidget*>(dialog->pageWidget(format));
    };
    auto generic = [&](int format) {
        return static_cast<ui::GenericPageWidget*>(dialog->pageWidget(format));
    };
    auto* flac = static_cast<ui::FlacPageWidget*>(dialog->pageWidget(exporter::kFlac));
    struct Case {
        int format;
        std::function<void()> set;
        std::vector<EngineOption> options;
        AudioStream stream;
    };
    const Case cases[] = {
        {exporter::kMp3,
         [&] { QTest::keyClick(codec(exporter::kMp3)->slider(), Qt::Key_Left); },
         {{K::AudioCodec, "", "libmp3lame"},
          {K::AudioBitRate, "", "160000"},
          {K::SampleRate, "", "", 44100},
          {K::Channels, "", "", 2}},
         {"mp3", 44100, 2}},
        {exporter::kWav,
         [&] {
             generic(exporter::kWav)->channelList()->setCurrentIndex(0);
             generic(exporter::kWav)->sampleRateList()->setCurrentText("22050");
         },
         {{K::SampleRate, "", "", 22050}, {K::Channels, "", "", 1}},
         {"pcm_s16le", 22050, 1}},
        {exporter::kAiff,
         [] {},
         {{K::SampleRate, "", "", 44100}, {K::Channels, "", "", 2}},
         {"pcm_s16be", 44100, 2}},
        {exporter::kWma,
         [&] { codec(exporter::kWma)->codecList()->setCurrentText("Windows Media Audio 1"); },
         {{K::AudioCodec, "", "wmav1"},
          {K::AudioBitRate, "", "192000"},
          {K::SampleRate, "", "", 44100},
          {K::Channels, "", "", 2}},
         {"wmav1", 44100, 2}},
        {exporter::kOgg,
         [&] { QTest::keyClick(codec(exporter::kOgg)->slider(), Qt::Key_End); },
         {{K::AudioCodec, "", "libvorbis"},
          {K::AudioBitRate, "", "320000"},
          {K::SampleRate, "", "", 44100},
          {K::Channels, "", "", 2}},
         {"vorbis", 44100, 2}},
        {exporter::kFlac,
         [&] {
             QTest::keyClick(flac->slider(), Qt::Key_End);
             flac->channelList()->setCurrentText("1 mono");
         },
         {{K::Named, "compression_level", "8"},
          {K::AudioCodec, "", "flac"},
          {K::Channels, "", "", 1}},
         {"flac", 44100, 1}},
        {exporter::kOpus,
         [&] { QTest::keyClick(codec(exporter::kOpus)->slider(), Qt::Key_Left); },
         {{K::AudioCodec, "", "libopus"},
          {K::AudioBitRate, "", "96000"},
          {K::SampleRate, "", "", 48000}},
         {"opus", 48000, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(exporter::formatKey(c.format));
        dialog->formatList()->setCurrentIndex(c.format);
        c.set();
        ASSERT_TRUE(convert(*dialog));
        EXPECT_EQ(dialog->runner().formats()[c.format].page->engineOptions(), c.options);
        const std::string file =
            out + "/A/B/1 Tone" + dialog->runner().formats()[c.format].extension;
        const testing_support::Probe got = testing_support::probe(file);
        EXPECT_EQ(got.audioCodec, c.stream.codec);
        EXPECT_EQ(got.sampleRate, c.stream.sampleRate);
        EXPECT_EQ(got.channels, c.stream.channels);

        const QString report = dialog->reportBox()->toPlainText();
        EXPECT_TRUE(report.startsWith("Report:\nFile '1 Tone' completed in "))
            << report.toStdString();
        EXPECT_TRUE(
            report.endsWith("\n\nFiles Converted successful: 1/1\nFiles Not Converted: 0/1\n\n"))
            << report.toStdString();
        EXPECT_EQ(dialog->totalLabel()->text(), "Completed: 1/1");
        EXPECT_EQ(dialog->totalBar()->value(), dialog->totalBar()->maximum());
        EXPECT_EQ(dialog->slotText(0), "Completed.");
        EXPECT_EQ(dialog->slotBar(0)->value(), 100);
        EXPECT_EQ(settings.settingInt("exportFormat"), c.format);
        auto told = opener.takeNext();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->name, "END_CONVERSION");
        EXPECT_EQ(told->text, out + "/A/B");
    }
    EXPECT_EQ(settings.setting("exportPriority"), "High");
}

TEST_F(ExportDialogTest, TheReplayGainBoxIsOffAtFirstAndTagsTheJobsFilesWhenTicked) {
    const std::string wav = tone("tone.wav", 2.0);
    exporter::RowList rows({row("1", "Tone", wav)});
    std::string written;
    for (bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "ticked" : "as it opens");
        fs::remove_all(out);
        auto dialog = open(rows);
        QCheckBox* box = dialog->replayGainBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "ReplayGain tags");
        EXPECT_FALSE(box->isChecked());
        if (tick) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(dialog->runner().replayGain(), tick);
        dialog->formatList()->setCurrentIndex(exporter::kFlac);
        QTest::mouseClick(dialog->convertButton(), Qt::LeftButton);
        EXPECT_FALSE(box->isEnabled());  // the job's choice holds until it ends
        ASSERT_TRUE(processUntil([&] { return !dialog->runner().running(); }, 60000));
        EXPECT_TRUE(box->isEnabled());
        auto tags = testing_support::tagsOf(out + "/A/B/1 Tone.flac");
        EXPECT_EQ(tags.count("REPLAYGAIN_TRACK_GAIN"), tick ? 1u : 0u);
        EXPECT_EQ(tags.count("REPLAYGAIN_ALBUM_GAIN"), tick ? 1u : 0u);
        if (tick) written = tags["REPLAYGAIN_TRACK_GAIN"];
    }
    EXPECT_TRUE(written.ends_with(" dB")) << written;
    // The choice of the last job is the next dialog's.
    auto again = open(rows);
    EXPECT_TRUE(again->replayGainBox()->isChecked());
    EXPECT_TRUE(again->runner().replayGain());
}

TEST_F(ExportDialogTest, StopEndsTheJobAndClosingIsRefusedWhileItRuns) {
    const std::string wav = tone("long.wav", 40.0);
    // A title far too long for the slot's label must not widen the dialog.
    const std::string longTitle(200, 'x');
    exporter::RowList rows(
        {row("1", longTitle, wav), row("2", "Second", wav), row("3", "Third", wav)});
    auto dialog = open(rows);
    dialog->formatList()->setCurrentIndex(exporter::kMp3);
    dialog->priorityList()->setCurrentText("Medium");
    const int width = dialog->width();
    BeepCounter beeps;
    // What the desktop hears: the start, the progress, and the end also after Stop.
    int started = 0;
    std::vector<std::tuple<int, int, int>> ended;
    double lastFraction = -1;
    QObject::connect(dialog.get(), &ui::ExportDialog::jobStarted, [&] { ++started; });
    QObject::connect(dialog.get(), &ui::ExportDialog::jobProgress, [&](double fraction, int left) {
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
        EXPECT_GE(left, 0);
        lastFraction = fraction;
    });
    QObject::connect(dialog.get(), &ui::ExportDialog::jobEnded,
                     [&](int converted, int failed, int total) {
                         ended.emplace_back(converted, failed, total);
                     });

    QTest::mouseClick(dialog->convertButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->runner().running());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(dialog->runner().workersStarted(), 2);
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog->convertButton(), dialog->closeButton(),
                                         dialog->formatList(), dialog->priorityList()})
        EXPECT_FALSE(w->isEnabled()) << w->accessibleName().toStdString();
    EXPECT_TRUE(dialog->stopButton()->isEnabled());
    ASSERT_TRUE(processUntil(
        [&] { return dialog->slotBar(0)->value() >= 1 && dialog->slotBar(1)->value() >= 1; }));
    // Either worker may take the first row: the one that locks the queue first.
    const QStringList slotTexts{dialog->slotText(0), dialog->slotText(1)};
    EXPECT_TRUE(slotTexts.contains(QString::fromStdString("File: 1 " + longTitle)))
        << slotTexts.join(" | ").toStdString();
    EXPECT_EQ(dialog->width(), width);
    // The elided line is heard whole.
    bool heardWhole = false;
    for (const auto& heard : testing_support::heardObjects(dialog.get()))
        heardWhole |= heard.name == QString::fromStdString("File: 1 " + longTitle);
    EXPECT_TRUE(heardWhole);
    EXPECT_EQ(testing_support::unheardLabels(dialog.get()), QStringList());

    // The title bar's close and Escape only beep while the job runs.
    EXPECT_FALSE(dialog->close());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_TRUE(dialog->isVisible());

    EXPECT_GT(lastFraction, 0.0);
    EXPECT_TRUE(ended.empty());
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return !dialog->runner().running(); }, 60000));
    EXPECT_EQ(ended, (std::vector<std::tuple<int, int, int>>{{0, 2, 3}}));
    const QString report = dialog->reportBox()->toPlainText();
    EXPECT_EQ(report.count("Operation interrupted."), 2) << report.toStdString();
    EXPECT_TRUE(report.endsWith("Files Converted successful: 0/3\nFiles Not Converted: 2/3\n\n"));
    EXPECT_EQ(dialog->totalLabel()->text(), "Completed: 2/3");
    EXPECT_FALSE(dialog->stopButton()->isEnabled());
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog->convertButton(), dialog->closeButton(),
                                         dialog->formatList(), dialog->priorityList()})
        EXPECT_TRUE(w->isEnabled()) << w->accessibleName().toStdString();
    EXPECT_FALSE(fs::exists(out + "/A/B/2 Second.mp3"));

    // Idle again, the dialog closes: by its Close button as by its title bar.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog->show();
    EXPECT_TRUE(dialog->close());
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(ExportDialogTest, ABusyProgramRefusesConvertWithABeep) {
    exporter::RowList rows({row("1", "Tone", tone("in.wav", 0.2))});
    auto dialog = open(rows);
    BeepCounter beeps;
    core::setBusy(true);
    QTest::mouseClick(dialog->convertButton(), Qt::LeftButton);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(dialog->runner().running());
    EXPECT_TRUE(dialog->reportBox()->toPlainText().isEmpty());
    EXPECT_FALSE(fs::exists(out));
    // Nor does the dialog close while the program is busy.
    EXPECT_FALSE(dialog->close());
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(ExportDialogTest, AnEmptyListReportsZeroesAndTheReportKeepsTheUsersSelection) {
    exporter::RowList rows;
    auto dialog = open(rows);
    ASSERT_TRUE(convert(*dialog));
    EXPECT_EQ(dialog->reportBox()->toPlainText(),
              "Report:\n\nFiles Converted successful: 0/0\nFiles Not Converted: 0/0\n\n");
    EXPECT_TRUE(dialog->reportBox()->textCursor().atEnd());
    EXPECT_EQ(dialog->totalLabel()->text(), "Completed: 0/0");
    EXPECT_NE(dialog->totalBar()->maximum(), 0) << "a 0-0 range shows a busy bar";

    // Lines added while the user has selected text leave the selection alone. The report is
    // rebuilt by each job, so select in it once the next job has cleared it.
    QTest::mouseClick(dialog->convertButton(), Qt::LeftButton);
    QTextCursor select(dialog->reportBox()->document());
    select.movePosition(QTextCursor::Start);
    select.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    dialog->reportBox()->setTextCursor(select);
    ASSERT_TRUE(processUntil([&] { return !dialog->runner().running(); }));
    EXPECT_EQ(dialog->reportBox()->textCursor().selectedText(), "Report");
}

TEST_F(ExportDialogTest, OutputFolderThatCannotBeCreatedIsSaidAndStartsNothing) {
    std::ofstream(dir.file("file")) << "x";
    out = dir.file("file") + "/below";
    ScriptedPrompt prompt;
    exporter::RowList rows({row("1", "Tone", tone("in.wav", 0.2))});
    auto dialog = open(rows);
    QTest::mouseClick(dialog->convertButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->runner().running());
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Error creating directory '" + out + "'"});
    EXPECT_TRUE(dialog->convertButton()->isEnabled());
    EXPECT_FALSE(dialog->stopButton()->isEnabled());
}

// The overwrite question is asked on the user-interface thread through the prompt seam, while
// the asking worker waits, and its answer goes back to that worker.
TEST_F(ExportDialogTest, OverwriteQuestionIsAnsweredFromTheUserInterfaceThread) {
    const std::string wav = tone("in.wav", 0.3);
    const std::string target = out + "/A/B/1 Tone.wav";
    exporter::RowList rows({row("1", "Tone", wav)});
    auto dialog = open(rows);
    dialog->formatList()->setCurrentIndex(exporter::kWav);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        fs::create_directories(out + "/A/B");
        std::ofstream(target, std::ios::binary) << "precious bytes";
        ScriptedPrompt prompt;
        prompt.answer = yes;
        ASSERT_TRUE(convert(*dialog));
        ASSERT_EQ(prompt.questions.size(), 1u);
        EXPECT_EQ(prompt.questions[0],
                  "File   '" + target + "'\r\nalready exists, you want overwrite it?");
        EXPECT_EQ(prompt.captions[0], "OVERWRITE FILE?");
        EXPECT_TRUE(prompt.onUiThread[0]);
        EXPECT_EQ(readAll(target).substr(0, 4), yes ? "RIFF" : "prec");
        EXPECT_EQ(dialog->reportBox()->toPlainText().contains(
                      "ERROR:   converting file '1 Tone':   Not overwriting"),
                  !yes);
    }
}

// The real question box: while it is open the dialog goes on ticking (another worker's file
// completes in the report), and the button clicked there answers the waiting worker.
TEST_F(ExportDialogTest, TheJobGoesOnWhileTheQuestionBoxIsOpen) {
    const std::string target = out + "/A/B/1 Exists.mp3";
    fs::create_directories(out + "/A/B");
    std::ofstream(target, std::ios::binary) << "precious bytes";
    // The other worker's file takes long enough to finish only once the box is up.
    exporter::RowList rows(
        {row("1", "Exists", tone("short.wav", 0.3)), row("2", "Other", tone("long.wav", 30.0))});
    ui::QtPrompt qtPrompt;
    core::UserPrompt* previous = core::setPrompt(&qtPrompt);
    auto dialog = open(rows);
    dialog->formatList()->setCurrentIndex(exporter::kMp3);

    QString caption, text;
    bool completedBeforeTheBox = true;
    bool completedUnderTheBox = false;
    QMessageBox* seen = nullptr;
    QElapsedTimer waited;
    waited.start();
    std::function<void()> answerBox = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const bool completed =
            dialog->reportBox()->toPlainText().contains("File '2 Other' completed");
        if (box && !seen) {
            seen = box;
            completedBeforeTheBox = completed;
        }
        // A dialog frozen under the box would never complete the file: answer anyway, late.
        if (!box || (!completed && waited.elapsed() < 30000)) {
            QTimer::singleShot(10, answerBox);
            return;
        }
        completedUnderTheBox = completed;
        caption = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Yes)->click();
    };
    QTimer::singleShot(10, answerBox);
    ASSERT_TRUE(convert(*dialog));
    core::setPrompt(previous);

    EXPECT_FALSE(completedBeforeTheBox);
    EXPECT_TRUE(completedUnderTheBox);
    EXPECT_EQ(caption, "OVERWRITE FILE?");
    EXPECT_EQ(text.toStdString(),
              "File   '" + target + "'\r\nalready exists, you want overwrite it?");
    EXPECT_EQ(testing_support::probe(target).audioCodec, "mp3");
    EXPECT_EQ(dialog->totalLabel()->text(), "Completed: 2/2");
}

// Stop pressed while a worker's question is on screen: the worker stops waiting, the job ends
// while the box is still open (the user-interface thread never waited for the worker), and the
// late answer changes nothing.
TEST_F(ExportDialogTest, StopPressedWhileAWorkerAsks) {
    const std::string wav = tone("in.wav", 0.3);
    const std::string target = out + "/A/B/1 Tone.wav";
    fs::create_directories(out + "/A/B");
    std::ofstream(target, std::ios::binary) << "precious bytes";
    exporter::RowList rows({row("1", "Tone", wav)});
    auto dialog = open(rows);
    dialog->formatList()->setCurrentIndex(exporter::kWav);

    ScriptedPrompt prompt;
    bool endedWhileAsking = false;
    prompt.onAsk = [&] {
        QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
        endedWhileAsking = processUntil([&] { return !dialog->runner().running(); });
        EXPECT_FALSE(dialog->stopButton()->isEnabled());
        EXPECT_TRUE(dialog->convertButton()->isEnabled());
        return true;  // too late: the job has gone
    };
    ASSERT_TRUE(convert(*dialog));
    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_TRUE(endedWhileAsking);
    EXPECT_EQ(readAll(target), "precious bytes");
    EXPECT_TRUE(dialog->reportBox()->toPlainText().contains(
        "ERROR:   converting file '1 Tone':   Not overwriting"));
    EXPECT_EQ(dialog->totalLabel()->text(), "Completed: 1/1");

    // The next job in the same dialog asks afresh and is answered by its own question.
    prompt.onAsk = nullptr;
    prompt.answer = true;
    ASSERT_TRUE(convert(*dialog));
    EXPECT_EQ(prompt.questions.size(), 2u);
    EXPECT_EQ(readAll(target).substr(0, 4), "RIFF");
}

}  // namespace
