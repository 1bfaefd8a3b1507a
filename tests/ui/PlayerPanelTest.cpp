/*
 * Tests ui::PlayerPanel over a real player::PlaybackEngine that sends its audio to SDL's disk
 * driver. Each test writes sine-tone WAV files to a temp directory and lists them in an
 * ItemListModel. The panel's timer is stopped, and tickUntil calls tick() between rounds of event
 * processing, so the test decides when the panel reads the engine's state. The engine's event
 * observer records event numbers under a mutex, and count() reads them, so tests can check how
 * many opens, closes, pauses and seeks took place. The tests cover the opening view, the layout,
 * playback and row skipping, slider drags, the equalizer and volume, errors, full screen, the
 * waveform, moving the one panel between pages and the remote-control service.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "core/BusyFlag.h"
#include "core/Settings.h"
#include "player/EqualizerControl.h"
#include "player/EqualizerPresets.h"
#include "player/PanelState.h"
#include "player/PlaybackEngine.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "transcoder/MediaLibrary.h"
#include "ui/ItemListModel.h"
#include "ui/ListPage.h"
#include "ui/PictureButton.h"
#include "ui/desktop/MprisService.h"
#include "ui/player/PlayerContainer.h"
#include "ui/player/PlayerPanel.h"
#include "ui/player/PositionSlider.h"
#include "ui/player/WaveformView.h"

namespace {

using testing_support::processUntil;
using ui::ItemListModel;
using ui::PlayerPanel;

// A panel over an engine of its own that plays through SDL's disk driver, `delayMs` per
// 1024-frame buffer (23 ms is real time), its timer stopped so that the test drives it.
class PlayerPanelTest : public ::testing::Test {
protected:
    // The environment is set before the engine starts, so SDL's audio goes to a raw file in the
    // temp directory. The default delay of 1 ms per buffer plays far faster than real time.
    void SetUp() override {
        testing_support::uiApp();
        ASSERT_TRUE(mffmpg::initMediaLibrary());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", temp.file("played.raw").c_str(), 1);
        setDelay(1);
        settings = std::make_unique<core::Settings>(temp.file("settings.ini"));
        engine = std::make_unique<player::PlaybackEngine>(eq);
        ASSERT_TRUE(engine->startUp()) << engine->message();
        // Events are recorded under the lock, because count() may read the list while the engine
        // adds to it.
        engine->setEventObserver([this](const player::HandledEvent& e) {
            std::lock_guard guard(lock);
            events.push_back(e.number);
        });
        model = std::make_unique<ItemListModel>();
    }
    void TearDown() override {
        // The panel, built over the engine, is destroyed first. The engine is shut down before it
        // is freed.
        panel.reset();
        engine->shutDown();
        engine.reset();
    }

    static void setDelay(int ms) { setenv("SDL_DISKAUDIODELAY", std::to_string(ms).c_str(), 1); }

    // With the timer stopped, only tick() moves the panel on. The fixed size makes the layout
    // checks repeatable.
    void makePanel() {
        panel = std::make_unique<PlayerPanel>(*engine, *settings);
        panel->stopTicking();
        panel->resize(900, 260);
    }

    // A row of `seconds` of tone titled `title`.
    void addRow(const std::string& title, double seconds, bool ticked = true) {
        // The file holds seconds × sampleRate frames, cut to a whole number, so 0.4 s gives 0.4 ×
        // sampleRate frames. The title goes in column 2 and the path in column 6. Unticked rows
        // are the ones that end of file, next and previous pass over.
        const std::string path = temp.file(title + ".wav");
        testing_support::SineTone tone;
        tone.frames = static_cast<std::int64_t>(seconds * tone.sampleRate);
        ASSERT_TRUE(testing_support::writeSineWav(path, tone));
        ItemListModel::Row row;
        row.tick = ticked ? ItemListModel::Tick::Ticked : ItemListModel::Tick::Unticked;
        row.texts[2] = QString::fromStdString(title);
        row.texts[6] = QString::fromStdString(path);
        std::vector<ItemListModel::Row> rows;
        rows.push_back(row);
        model->appendRows(std::move(rows));
    }

    // Each poll ticks the panel once and then tests the condition, giving up after limitMs (20 s
    // by default).
    bool tickUntil(const std::function<bool()>& done, int limitMs = 20000) {
        return processUntil(
            [&] {
                panel->tick();
                return done();
            },
            limitMs);
    }
    int count(int event) {
        std::lock_guard guard(lock);
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // The title is the first line of the info box.
    QString title() const { return panel->infoBox()->text().section('\n', 0, 0); }

    testing_support::TempDir temp;
    std::unique_ptr<core::Settings> settings;
    // The engine is given this equalizer, and the tests read the band gains back from it.
    player::Equalizer eq;
    std::unique_ptr<player::PlaybackEngine> engine;
    std::unique_ptr<ItemListModel> model;
    std::unique_ptr<PlayerPanel> panel;
    std::mutex lock;
    std::vector<int> events;
};

TEST_F(PlayerPanelTest, OpeningViewControlsAndNames) {
    makePanel();
    EXPECT_EQ(panel->infoBox()->text(), "No File");
    EXPECT_EQ(panel->timeDisplay()->text(), "00:00:00/00:00:00");
    EXPECT_FALSE(panel->positionSlider()->isEnabled());
    // The slider's position is minus the volume, so a range of -128..0 starts at position -128,
    // which is volume 128.
    EXPECT_EQ(panel->volumeSlider()->minimum(), -128);
    EXPECT_EQ(panel->volumeSlider()->maximum(), 0);
    EXPECT_EQ(panel->volumeSlider()->value(), -128);
    const char* labels[] = {"60Hz", "170", "310", "600", "1K", "3K", "6K", "12K", "14K", "16K"};
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(panel->bandLabel(b)->text(), labels[b]);
        EXPECT_EQ(panel->bandSlider(b)->minimum(), -20);
        EXPECT_EQ(panel->bandSlider(b)->maximum(), 20);
    }
    ASSERT_EQ(panel->presetList()->count(), 18);
    // In a Qt item text "&&" stands for a literal "&".
    EXPECT_EQ(panel->presetList()->itemText(14), "Full Bass && Treble");
    EXPECT_EQ(panel->presetList()->currentText(), "Custom");
    const char* tips[] = {"Previous", "Play", "Pause", "Stop", "Next", "Show Fullscreen"};
    for (int i = 0; i < PlayerPanel::kButtons; ++i)
        EXPECT_EQ(panel->button(PlayerPanel::Button(i))->toolTip(), tips[i]);
    QStringList groups;
    for (QGroupBox* g : panel->findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_TRUE(groups.contains("Equalizer") && groups.contains("Info File"));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(216, 228, 248));
    EXPECT_EQ(panel->waveform()->size(), QSize(160, 120));
    EXPECT_EQ(panel->waveform()->parentWidget(), panel->pictureFrame());

    // Every control can be named by a screen reader, and the two displays are heard by what
    // they show, described by what they are.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        // Controls are buttons, sliders, combo boxes and the three displays. Widgets inside the
        // preset list are skipped.
        const bool control = qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) ||
                             w == panel->infoBox() || w == panel->timeDisplay() ||
                             w == panel->waveform();
        if (control && w->parentWidget() != panel->presetList()) {
            EXPECT_FALSE(
                QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty())
                << w->metaObject()->className();
        }
    }
    // The two displays are heard by the text they show.
    EXPECT_EQ(testing_support::heardAs(panel.get(), "Info File"), "No File");
    EXPECT_EQ(testing_support::heardAs(panel.get(), "Time"), "00:00:00/00:00:00");
    EXPECT_EQ(testing_support::unheardLabels(panel.get()), QStringList());
}

TEST_F(PlayerPanelTest, LayoutFollowsTheWidth) {
    makePanel();
    panel->show();
    panel->resize(1000, 300);
    // c centres the 170-wide picture frame: (1000 − 170) / 2 = 415.
    const int c = (1000 - 170) / 2;
    EXPECT_EQ(panel->pictureFrame()->geometry(), QRect(c, 0, 170, 130));
    EXPECT_EQ(panel->button(PlayerPanel::Play)->pos(), QPoint(c + 42, 135));
    EXPECT_EQ(panel->timeDisplay()->geometry(), QRect(0, 250, 1000, 20));
    EXPECT_EQ(panel->positionSlider()->geometry(), QRect(0, 270, 1000, 30));
    EXPECT_EQ(panel->volumeSlider()->geometry(), QRect(c + 185, 16, 30, 139));
    // The ten bands are 28 pixels apart starting at x = 26, so band 9 sits at 26 + 252 = 278.
    EXPECT_EQ(panel->bandSlider(9)->geometry(), QRect(26 + 28 * 9, 36, 20, 94));
    panel->resize(400, 100);  // narrow and low: the minimums hold
    // A left edge of 320 means the layout keeps a width of at least 810, since (810 − 170) / 2 =
    // 320. At a height of 300 the time display sits at 250, so y = 160 matches a minimum height of
    // 210.
    EXPECT_EQ(panel->pictureFrame()->geometry().topLeft(), QPoint(320, 0));
    EXPECT_EQ(panel->timeDisplay()->y(), 160);
}

TEST_F(PlayerPanelTest, PlayRowShowsTheFileThePositionAndTheTime) {
    // 10 ms per buffer: the 3-second file lasts long enough to be watched while it plays.
    setDelay(10);
    addRow("Morning", 3.0);
    makePanel();
    panel->playRow(0, model.get());
    EXPECT_EQ(panel->currentRow(), 0);
    EXPECT_EQ(title(), "File: Morning");
    EXPECT_TRUE(panel->infoBox()->text().contains("Audio: "))
        << panel->infoBox()->text().toStdString();
    EXPECT_TRUE(panel->infoBox()->text().contains("Duration: "));
    EXPECT_FALSE(panel->infoBox()->text().contains('\r'));
    // The slider is enabled once the duration is known, and its maximum is the length in whole
    // seconds.
    ASSERT_TRUE(tickUntil([&] { return panel->positionSlider()->isEnabled(); }));
    EXPECT_EQ(panel->positionSlider()->maximum(), 3);
    EXPECT_TRUE(panel->timeDisplay()->text().endsWith("/00:00:03"))
        << panel->timeDisplay()->text().toStdString();
    // A slow machine may skip a second between two ticks; the text only moves forward.
    ASSERT_TRUE(tickUntil([&] { return panel->timeDisplay()->text().left(8) >= "00:00:01"; }));
    EXPECT_GE(panel->positionSlider()->value(), 1);
    // A screen reader hears the file and the time as they are shown.
    EXPECT_TRUE(testing_support::heardAs(panel.get(), "Info File").startsWith("File: Morning\n"));
    EXPECT_TRUE(testing_support::heardAs(panel.get(), "Info File").contains("Duration: "));
    EXPECT_EQ(testing_support::heardAs(panel.get(), "Time"), panel->timeDisplay()->text());
}

// Each text the display shows is a new whole second: recorded at every tick of a played file.
TEST_F(PlayerPanelTest, TimeTextChangesOncePerSecond) {
    // 4 ms per buffer plays faster than real time, and the test runs until the stream closes and
    // the row is cleared.
    setDelay(4);
    addRow("Count", 4.0);
    makePanel();
    panel->playRow(0, model.get());
    std::vector<QString> shown;
    QString last = panel->timeDisplay()->text();
    int ticks = 0;
    ASSERT_TRUE(tickUntil([&] {
        ++ticks;
        const QString now = panel->timeDisplay()->text();
        // Only the changes of text are kept.
        if (now != last) shown.push_back(last = now);
        return !engine->hasStream() && panel->currentRow() == -1;
    }));
    ASSERT_FALSE(shown.empty());
    // More than three ticks per change shows the text does not change on every tick.
    EXPECT_GT(ticks, int(shown.size()) * 3) << "many ticks per change";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i].endsWith("/00:00:04")) << shown[i].toStdString();
        if (i > 0) {
            EXPECT_GT(shown[i].left(8).toStdString(), shown[i - 1].left(8).toStdString());
        }
    }
    // A 4-second file can show at most the seconds 0 to 4, which is five texts.
    EXPECT_LE(shown.size(), 5u);
}

// Rows whose box is cleared are skipped when a file ends, and the end of the last playable
// row stops: slider disabled, times unknown, the engine's stream closed.
TEST_F(PlayerPanelTest, EndOfFileSkipsUntickedRowsAndStopsAfterTheLast) {
    // 0.4 s each, so the files end quickly. Playback should go First, Third, then stop.
    addRow("First", 0.4);
    addRow("Skipped", 0.4, false);
    addRow("Third", 0.4);
    addRow("Last skipped", 0.4, false);
    makePanel();
    panel->playRow(0, model.get());
    ASSERT_TRUE(tickUntil([&] { return panel->currentRow() == 2; }));
    EXPECT_EQ(title(), "File: Third");
    ASSERT_TRUE(tickUntil([&] { return panel->currentRow() == -1 && !engine->hasStream(); }));
    EXPECT_EQ(title(), "File: Third");
    EXPECT_FALSE(panel->positionSlider()->isEnabled());
    // -1 is how the state reports a position or duration that is unknown.
    EXPECT_EQ(panel->state().position(), -1);
    EXPECT_EQ(panel->state().duration(), -1);
    EXPECT_GE(count(player::kCloseEvent), 3);  // two ends of file and the stop
}

TEST_F(PlayerPanelTest, PreviousAndNextSkipUntickedRowsButPlayRowPlaysAny) {
    // With 20 ms per buffer the 30-second files cannot end during the test.
    setDelay(20);
    addRow("A", 30);
    addRow("B", 30, false);
    addRow("C", 30);
    makePanel();
    panel->playRow(1, model.get());  // asked for, so played although unticked
    EXPECT_EQ(title(), "File: B");
    panel->next();
    // next() from row 1 goes to row 2. previous() from row 2 passes over unticked row 1 and lands
    // on row 0.
    EXPECT_EQ(panel->currentRow(), 2);
    EXPECT_EQ(title(), "File: C");
    panel->previous();
    EXPECT_EQ(panel->currentRow(), 0);
    EXPECT_EQ(title(), "File: A");
    panel->previous();  // nothing before row 0: stop
    EXPECT_EQ(panel->currentRow(), -1);
    ASSERT_TRUE(tickUntil([&] { return !engine->hasStream(); }));
    EXPECT_FALSE(panel->positionSlider()->isEnabled());
}

TEST_F(PlayerPanelTest, NextWhilePausedResumesThePausedFile) {
    // Both files are long, so neither ends while the test runs.
    setDelay(20);
    addRow("One", 30);
    addRow("Two", 30);
    makePanel();
    panel->playRow(0, model.get());
    ASSERT_TRUE(tickUntil([&] { return panel->positionSlider()->isEnabled(); }));
    // The stream is remembered, to show that next() resumes it and opens no new one.
    const std::uint32_t stream = engine->currentStream();
    panel->pause();
    ASSERT_TRUE(tickUntil([&] { return engine->streamPaused(); }));
    panel->next();
    // The row moves on, but the paused stream resumes: the title stays "File: One" and only one
    // open event is recorded.
    EXPECT_EQ(panel->currentRow(), 1);
    ASSERT_TRUE(tickUntil([&] { return !engine->streamPaused(); }));
    EXPECT_EQ(engine->currentStream(), stream);
    EXPECT_EQ(title(), "File: One");
    EXPECT_EQ(count(player::kOpenEvent), 1);
}

TEST_F(PlayerPanelTest, ARowThatCannotBeOpenedLeavesTheOpeningView) {
    ItemListModel::Row row;
    row.texts[2] = "Broken";
    // The path points at a file that does not exist, so the engine cannot open it.
    row.texts[6] = QString::fromStdString(temp.file("missing.mp3"));
    std::vector<ItemListModel::Row> rows{row};
    model->appendRows(std::move(rows));
    makePanel();
    panel->playRow(0, model.get());
    // Only the title line is shown: no audio or duration lines follow.
    EXPECT_EQ(panel->infoBox()->text(), "File: Broken");
    ASSERT_TRUE(tickUntil([&] { return count(player::kCloseEvent) >= 1; }));
    // Ten more ticks show the panel neither moves to another row nor enables the slider.
    for (int i = 0; i < 10; ++i) panel->tick();
    EXPECT_FALSE(panel->positionSlider()->isEnabled());
    EXPECT_EQ(panel->currentRow(), 0);
}

TEST_F(PlayerPanelTest, DraggingDoesNotFightTheTimerAndSeeksOnReleaseOnlyWhenMoved) {
    // 23 ms per buffer plays in real time, so the position changes slowly during the drag.
    setDelay(23);
    addRow("Long", 60);
    makePanel();
    panel->show();
    panel->playRow(0, model.get());
    ui::PositionSlider* slider = panel->positionSlider();
    ASSERT_TRUE(tickUntil([&] { return slider->isEnabled(); }));

    // The handle's centre is worked out from the style, so the press lands on the handle itself.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    const int held = slider->value();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(panel->state().dragging());
    const QString before = panel->timeDisplay()->text();
    // While the handle is held, the ticks keep updating the time text.
    ASSERT_TRUE(tickUntil([&] { return panel->timeDisplay()->text() != before; }));
    EXPECT_EQ(slider->value(), held) << "reports move the text, not the slider";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    EXPECT_FALSE(panel->state().dragging());
    // After the drag the timer moves it again, at the next whole second.
    ASSERT_TRUE(tickUntil([&] { return slider->value() != held; }));
    EXPECT_EQ(count(player::kSeekEvent), 0) << "released where it was pressed";

    // A drag that moves the handle seeks on release; keyboard moves never seek.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // The value is moved while the button is held, so the release ends a drag that moved the
    // handle.
    slider->setValue(50);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(processUntil([&] { return count(player::kSeekEvent) == 1; }));
    // Within 5 s the position reaches the 50 seconds sought.
    ASSERT_TRUE(tickUntil([&] { return panel->state().position() >= 50; }, 5000));
    EXPECT_EQ(count(player::kSeekEvent), 1);
}

TEST_F(PlayerPanelTest, EqualizerSlidersAndPresetsReachTheGainsAndTheSettings) {
    // The settings store slider positions, so a stored 5 becomes the gain for -5.
    settings->writeInt("Settings", "Player_Equalizer_3", 5);
    makePanel();
    EXPECT_EQ(panel->bandSlider(3)->value(), 5);
    EXPECT_EQ(eq.gain(3), player::Equalizer::gainOf(-5));

    // bandSlider(2) at -7 gives gainOf(7), and -7 is what gets saved.
    panel->bandSlider(2)->setValue(-7);  // up: a boost
    EXPECT_EQ(eq.gain(2), player::Equalizer::gainOf(7));
    EXPECT_EQ(settings->getInt("Settings", "Player_Equalizer_2", 99), -7);
    EXPECT_EQ(settings->getInt("Settings", "Player_Equalizer_3", 99), 5);
    EXPECT_EQ(panel->presetList()->currentText(), "Custom");

    const int rock = player::presetIndex("Rock");
    panel->presetList()->setCurrentIndex(rock);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a user's
    // choice would.
    emit panel->presetList()->activated(rock);
    const auto& gains = player::builtInPresets()[rock].gains;
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(panel->bandSlider(b)->value(), -gains[b]) << b;
        EXPECT_EQ(eq.gain(b), player::Equalizer::gainOf(gains[b])) << b;
    }
    // Band 2 still holds -7 in the settings, which shows applying a preset saves nothing.
    EXPECT_EQ(settings->getInt("Settings", "Player_Equalizer_2", 99), -7) << "presets not saved";

    // Moving a slider from the preset makes all ten the user's own setting.
    panel->bandSlider(0)->setValue(-1);
    EXPECT_EQ(panel->presetList()->currentText(), "Custom");
    // Once a slider moves, all ten bands are saved: band 9 now holds the Rock preset's value,
    // -gains[9].
    EXPECT_EQ(settings->getInt("Settings", "Player_Equalizer_9", 99), -gains[9]);

    // Reset sets every band to 0 in the slider, the gain and the settings.
    panel->resetButton()->click();
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(panel->bandSlider(b)->value(), 0);
        EXPECT_EQ(eq.gain(b), 0);
        EXPECT_EQ(settings->getInt("Settings", "Player_Equalizer_" + std::to_string(b), 99), 0);
    }

    // The volume slider: position = minus the volume.
    panel->volumeSlider()->setValue(-40);
    // Position -40 gives volume 40.
    EXPECT_EQ(engine->volume(), 40);
}

TEST_F(PlayerPanelTest, ReadErrorIsShownOnTheWindowThreadWithoutHoldingThePlayer) {
    struct ThreadPrompt : testing_support::RecordingPrompt {
        // Records whether the message box is shown on the GUI thread.
        void message(const std::string& text, const std::string& caption, Icon icon) override {
            onWindowThread = QThread::currentThread() == qApp->thread();
            RecordingPrompt::message(text, caption, icon);
        }
        bool onWindowThread = false;
    } prompt;
    makePanel();
    engine->readError();
    // A pause event is handled before any box has been shown, so the error does not hold up the
    // engine.
    engine->togglePause();  // handled although nobody has answered the box yet
    ASSERT_TRUE(processUntil([&] { return count(player::kPauseEvent) == 1; }));
    EXPECT_TRUE(prompt.messages.empty());
    // The box only appears after ticks.
    ASSERT_TRUE(tickUntil([&] { return !prompt.messages.empty(); }));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Error reading file"}));
    EXPECT_EQ(prompt.captions, (std::vector<std::string>{"ERROR"}));
    EXPECT_TRUE(prompt.onWindowThread);
}

TEST_F(PlayerPanelTest, FullScreenFollowsTheEngineAndComesBackOnEscape) {
    makePanel();
    panel->show();
    panel->toggleFullScreen();
    // Full screen only takes effect after ticks, and the waveform becomes a window of its own.
    ASSERT_TRUE(tickUntil([&] { return panel->waveform()->isFullScreenShown(); }));
    EXPECT_TRUE(panel->waveform()->isWindow());
    QTest::keyClick(panel->waveform(), Qt::Key_Escape);
    ASSERT_TRUE(tickUntil([&] { return !panel->waveform()->isFullScreenShown(); }));
    EXPECT_EQ(panel->waveform()->parentWidget(), panel->pictureFrame());
    // Back in the 170×130 frame, the 160×120 view sits 5 pixels in on each side: 5 + 160 + 5 = 170
    // and 5 + 120 + 5 = 130.
    EXPECT_EQ(panel->waveform()->geometry(), QRect(5, 5, 160, 120));
}

TEST_F(PlayerPanelTest, WaveformShowsTheEnginesPicture) {
    setDelay(10);
    addRow("Tone", 5);
    makePanel();
    panel->show();
    panel->playRow(0, model.get());
    ASSERT_TRUE(tickUntil([&] { return engine->picture() != nullptr; }));
    // One more tick so the panel draws the engine's picture.
    panel->tick();
    const QImage shot = panel->waveform()->grab().toImage();
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += shot.pixelColor(x, y) == QColor(216, 228, 248);
    EXPECT_GT(light, 160) << "a trace in the waveform colour";
}

// One panel for all pages: it goes to the "Player" tab of the page being shown.
TEST_F(PlayerPanelTest, TheOnePanelMovesToThePageShown) {
    makePanel();
    QTabWidget pages;
    auto* first = new ui::ListPage(*settings);
    auto* second = new ui::ListPage(*settings);
    pages.addTab(first, "First");
    pages.addTab(second, "Second");
    // Both pages are given the same panel. The container of the tab being shown takes it.
    first->playerContainer().setPanel(panel.get());
    second->playerContainer().setPanel(panel.get());
    pages.resize(900, 700);
    pages.show();
    ASSERT_TRUE(processUntil([&] { return panel->parentWidget() == &first->playerContainer(); }));
    EXPECT_TRUE(panel->isVisible());
    pages.setCurrentIndex(1);
    ASSERT_TRUE(processUntil([&] { return panel->parentWidget() == &second->playerContainer(); }));
    EXPECT_TRUE(panel->isVisible());
    // The panel fills its container less 5 pixels on each side.
    EXPECT_EQ(panel->geometry(), second->playerContainer().rect().adjusted(5, 5, -5, -5));
    pages.setCurrentIndex(0);
    ASSERT_TRUE(processUntil([&] { return panel->parentWidget() == &first->playerContainer(); }));
    // The unique_ptr also owns the panel. Without this line, the QTabWidget would delete it along
    // with its child pages, and it would then be deleted a second time.
    panel->setParent(nullptr);  // the test owns it, not the page
}

// Remote controls (media keys over the bus) take the panel's own actions: Play, like the
// window's, does nothing while a job keeps the program busy; Pause, Next and Stop have no
// busy rule. Here without a bus: the service's calls are made directly.
TEST_F(PlayerPanelTest, RemoteControlTakesThePanelsActions) {
    // With no session bus address, the service cannot register, so the test makes its calls
    // directly.
    testing_support::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    setDelay(23);
    addRow("one", 30);
    addRow("two", 30);
    makePanel();
    // A cover known for the first file only.
    const std::vector<unsigned char> cover{0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};
    // The third callback supplies cover bytes, but only for paths containing "one".
    ui::MprisService remote(*panel, {{}, {}, [&](const std::string& path) {
                                         return path.find("one") != std::string::npos
                                                    ? cover
                                                    : std::vector<unsigned char>();
                                     }});
    EXPECT_FALSE(remote.registered());
    int plays = 0;
    // Counts each Play request the panel passes on, and answers it by playing row 0.
    QObject::connect(panel.get(), &PlayerPanel::playCommand, [&] {
        ++plays;
        panel->playRow(0, model.get());
    });
    EXPECT_EQ(remote.playbackStatus(), "Stopped");
    EXPECT_TRUE(remote.metadata().isEmpty());

    core::setBusy(true);
    // While busy, both play and playPause are ignored.
    remote.play();
    remote.playPause();
    EXPECT_EQ(plays, 0);
    core::setBusy(false);
    remote.play();
    EXPECT_EQ(plays, 1);
    ASSERT_TRUE(tickUntil(
        [&] { return remote.playbackStatus() == "Playing" && panel->state().duration() > 0; }));
    remote.play();  // already playing: nothing
    EXPECT_EQ(plays, 1);
    QVariantMap data = remote.metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), "one");
    // 30 s of audio is 30000000 microseconds.
    EXPECT_EQ(data.value("mpris:length").toLongLong(), 30000000);
    const QString track = data.value("mpris:trackid").value<QDBusObjectPath>().path();
    // The cover is written to a local file, and the test checks that it holds exactly the supplied
    // bytes.
    const QUrl art(data.value("mpris:artUrl").toString());
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    {
        QFile file(art.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(),
                  QByteArray(reinterpret_cast<const char*>(cover.data()), qsizetype(cover.size())));
    }

    // Busy again: pause, next, seek, volume and stop must still work.
    core::setBusy(true);
    remote.pause();
    ASSERT_TRUE(tickUntil([&] { return remote.playbackStatus() == "Paused"; }));
    remote.next();
    ASSERT_TRUE(tickUntil([&] { return remote.playbackStatus() == "Playing"; }));
    // Next on a paused file resumes it, the row has moved on; the file is still the same.
    EXPECT_EQ(panel->currentRow(), 1);
    EXPECT_EQ(remote.metadata().value("xesam:title").toString(), "one");
    // A track id that is not the current track is ignored, and so is a position beyond the
    // 30000000 µs length.
    remote.setPosition(QDBusObjectPath("/org/doduraz/Rezevud/track/999"), 1000000);
    remote.setPosition(QDBusObjectPath(track), 31000000);  // past the end
    remote.setPosition(QDBusObjectPath(track), 2000000);
    // Events are handled in push order: the one seek seen is the last call's.
    ASSERT_TRUE(tickUntil([&] { return count(player::kSeekEvent) >= 1; }));
    EXPECT_EQ(count(player::kSeekEvent), 1);
    remote.setVolume(0.25);
    // 0.25 of the full 128 is 32, so the slider stands at -32.
    EXPECT_EQ(panel->volumeSlider()->value(), -32);
    // A NaN volume leaves the slider as it was.
    remote.setVolume(std::nan(""));
    EXPECT_EQ(panel->volumeSlider()->value(), -32);
    remote.stop();
    ASSERT_TRUE(tickUntil([&] { return remote.playbackStatus() == "Stopped"; }));
    core::setBusy(false);

    // The second file has no cover: none is named, and the first one's file is gone.
    panel->playRow(1, model.get());
    // The second file has no cover, so no art URL is given and the first cover's file is deleted.
    EXPECT_FALSE(remote.metadata().contains("mpris:artUrl"));
    EXPECT_FALSE(QFile::exists(art.toLocalFile()));
}

}  // namespace
