/*
 * Tests the main window through the WindowTest fixture, whose open() builds the window. Most tests
 * call tick() by hand and then check what the window shows: the status bar parts, the menus, the
 * tab pages and what a screen reader hears. Messages posted by name or through the msg:: helpers
 * wait in a queue, and each tick drains at most five of them, so several tests count ticks against
 * queued messages. While the busy flag is set, closing, tab changes and Play are refused, and the
 * fixture's beeps counts each refusal. The fixture also gives the tests settings, prompt and
 * audio(), which return the converter page.
 */
#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <thread>

#include "WindowFixture.h"
#include "core/Obj.h"
#include "media/MediaFileInfo.h"
#include "support/WavWriter.h"
#include "ui/PageTabs.h"
#include "ui/PictureButton.h"
#include "ui/Splash.h"
#include "ui/WaitMode.h"
#include "ui/player/PlayerContainer.h"
#include "ui/player/PlayerPanel.h"
#include "ui/player/PositionSlider.h"

using testing_support::processUntil;
using testing_support::WindowTest;

namespace {

// Fills every field with a value the tests can recognise, and the artist is built from the title,
// so a SET_ROW check can tell which column each field landed in.
std::unique_ptr<media::MediaFileInfo> infoTitled(const std::string& title) {
    auto info = std::make_unique<media::MediaFileInfo>();
    info->title = title;
    info->artist = "artist of " + title;
    info->track = "07";
    info->duration = "00:01:02";
    return info;
}

// The target row is given as "page|row" text, so page 1, row 1 becomes "1|1". The payload owns the
// info it carries.
void sendRow(int page, int row, const std::string& title) {
    msg::sendByName(std::to_string(page) + "|" + std::to_string(row), "MainWin", "SET_ROW",
                    msg::Payload::own(infoTitled(title)));
}

TEST_F(WindowTest, TitleStatusBarAndMenusAsStartUpLeavesThem) {
    open();
    EXPECT_EQ(window->windowTitle(), "Doduraz Rezevud Lite");
    EXPECT_EQ(window->statusText(0), "Ready");
    // The file counts in parts 1 and 2 only appear after a tick.
    window->tick();
    EXPECT_EQ(window->statusText(1), "File Loaded:  0");
    EXPECT_EQ(window->statusText(2), "File Selected:  0");
    QStringList menus;
    for (QAction* a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"File", "Item", "Help"}));
    QStringList items;
    for (QAction* a : window->itemMenu()->actions()) items << a->text();
    EXPECT_EQ(items,
              QStringList({"Edit", "Play", "Pause", "Stop", "Select All", "Deselect All",
                           "Invert Selection", "Remove Selected Files", "Convert Selected Files"}));
    // The status parts' right edges: 120, 240, 360.
    const auto labels = window->statusBar()->findChildren<QLabel*>();
    // Only the two "File ..." parts are added up. With right edges at 120, 240 and 360, each of
    // them is 120 wide, giving 240.
    int edges = 0;
    for (QLabel* l : labels)
        if (l->text().startsWith("File")) edges += l->width();
    EXPECT_EQ(edges, 240);
}

// A screen reader hears the status bar's parts and every label as the window shows them.
TEST_F(WindowTest, WhatTheWindowShowsIsHeard) {
    // The window is opened with the CD page.
    open(true);
    window->tick();
    // Part 3 is set directly, so its text must be among the names a screen reader hears.
    window->setStatusText(3, "Saving list...");
    QStringList names;
    for (const auto& heard : testing_support::heardObjects(window.get())) names << heard.name;
    for (const char* part : {"Ready", "File Loaded:  0", "File Selected:  0", "Saving list..."})
        EXPECT_TRUE(names.contains(part)) << part;
    EXPECT_EQ(testing_support::unheardLabels(window.get()), QStringList());
}

// The tabs keep 10 pixels to every side of the window's client area, above the status bar
// too.
TEST_F(WindowTest, TheTabsKeepTenPixelsOnEverySide) {
    open();
    // Two sizes are tried, so the 10-pixel margins have to hold after a resize and not only at the
    // first layout.
    for (const QSize size : {QSize(900, 700), QSize(760, 580)}) {
        // A maximized window would ignore resize(), so the window is made normal first.
        window->showNormal();
        window->resize(size);
        QCoreApplication::processEvents();
        // Activating the layout makes the geometries current before they are read.
        window->centralWidget()->layout()->activate();
        // The tabs' rectangle is mapped into window coordinates, the same coordinates as the
        // central widget's geometry.
        const QRect tabs(window->tabs().mapTo(window.get(), QPoint(0, 0)), window->tabs().size());
        const QRect client = window->centralWidget()->geometry();
        EXPECT_EQ(tabs.left() - client.left(), 10);
        EXPECT_EQ(tabs.top() - client.top(), 10);
        EXPECT_EQ(client.right() - tabs.right(), 10);
        // QRect::bottom() is inclusive, so the first pixel below the tabs is bottom()+1.
        EXPECT_EQ(window->statusBar()->y() - (tabs.bottom() + 1), 10);
    }
}

// An idle window sleeps: its timer and the player's stop when nothing is pending, and a post
// from another thread wakes the owner, which then drains at most five messages per 20 ms tick,
// oldest first, and sleeps again.
TEST_F(WindowTest, IdleTimersSleepAndAPostWakesTheirOwner) {
    // The window is built directly instead of through open(), so its own timer runs start-up. The
    // test waits until start-up is no longer pending.
    window = std::make_unique<ui::MainWindow>(*settings, 29);
    ASSERT_TRUE(processUntil([&] { return !window->startupPending(); }));
    ui::PlayerPanel* player = window->player();
    // Both timers must be asleep before the post, so that the post is what wakes them.
    ASSERT_TRUE(processUntil([&] { return !window->awake() && !player->awake(); }));

    // Twelve status texts from a worker thread: three ticks at least, in order.
    std::vector<int> seen;
    // All twelve posts are queued before the thread is joined and the clock starts.
    std::thread poster([] {
        for (int i = 0; i < 12; ++i) msg::setStatusText("text " + std::to_string(i));
    });
    poster.join();
    QElapsedTimer clock;
    clock.start();
    // Records each new number shown in part 3, and stops once "text 11" is shown.
    ASSERT_TRUE(processUntil([&] {
        const QString now = window->statusText(3);
        if (now.startsWith("text ") && (seen.empty() || seen.back() != now.mid(5).toInt()))
            seen.push_back(now.mid(5).toInt());
        return now == "text 11";
    }));
    // Five per tick at 20 ms: the last of twelve needs the third tick.
    EXPECT_GE(clock.elapsed(), 2 * ui::MainWindow::kTickMs);
    // The numbers rise strictly, which shows the messages were shown oldest first and none was
    // shown twice.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    // Once the queue is drained, the window goes back to sleep.
    ASSERT_TRUE(processUntil([&] { return !window->awake(); }));

    // The player wakes for its own endpoint's messages, and for its actions.
    msg::sendByName({}, "Player", "EndStreem");
    EXPECT_TRUE(processUntil([&] { return player->awake(); }, 2000));
    ASSERT_TRUE(processUntil([&] { return !player->awake(); }));
    // stop() wakes the player at once: it is checked without processing any events.
    player->stop();
    EXPECT_TRUE(player->awake());
    ASSERT_TRUE(processUntil([&] { return !player->awake(); }));

    // A row added to a list wakes the window for the status bar's counts.
    std::vector<ui::ItemListModel::Row> rows(1);
    rows[0].texts[6] = "/nowhere/a.wav";
    // Appending a row wakes the window at once. The count in the status bar only changes on a
    // later tick.
    audio().model().appendRows(std::move(rows));
    EXPECT_TRUE(window->awake());
    ASSERT_TRUE(processUntil([&] { return window->statusText(1) == "File Loaded:  1"; }));
    window.reset();
}

TEST_F(WindowTest, TabOrderWithAndWithoutTheCdPage) {
    // Without the CD page, the converter is page 0 and no prompt is shown.
    open(false);
    ASSERT_EQ(window->pageCount(), 1);
    EXPECT_EQ(window->tabs().tabText(0), "Audio Converter");
    EXPECT_EQ(audio().pageIndex(), 0);
    EXPECT_TRUE(prompt.messages.empty());
    window.reset();

    // With the CD page, the CD page takes index 0 and the converter moves to index 1.
    open(true);
    ASSERT_EQ(window->pageCount(), 2);
    EXPECT_EQ(window->tabs().tabText(0), "Audio CD Extractor");
    EXPECT_EQ(window->tabs().tabText(1), "Audio Converter");
    EXPECT_EQ(window->findPage("CDAudio"), 0);
    EXPECT_EQ(audio().pageIndex(), 1);

    // "SET_ROW" names the converter by its index 1.
    ui::ItemListModel& model = audio().model();
    // Two empty rows are added so that row 1 exists for SET_ROW to fill.
    model.appendRows(std::vector<ui::ItemListModel::Row>(2));
    sendRow(1, 1, "second");
    // One tick drains the single queued message.
    window->tick();
    EXPECT_EQ(model.cell(1, 3), "second");
    EXPECT_EQ(model.cell(1, 2), "artist of second");
    EXPECT_EQ(model.cell(1, 1), "07");
    EXPECT_EQ(model.cell(1, 6), "00:01:02");
    // Row 0 and the CD page's list stay untouched.
    EXPECT_EQ(model.cell(0, 3), "");
    EXPECT_EQ(window->page(0)->model().rowCount(), 0);
}

TEST_F(WindowTest, OldSystemsGetOneTabAndOneMessage) {
    // Although the CD page is asked for, the second argument 5 makes the window leave it out and
    // show a single message, whose caption is the program name.
    open(true, 5);
    ASSERT_EQ(window->pageCount(), 1);
    EXPECT_EQ(window->tabs().tabText(0), "Audio Converter");
    EXPECT_EQ(audio().pageIndex(), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0],
              "Sorry, the CD Audio Extractor work only on Windows NT or major operating system.");
    EXPECT_EQ(prompt.captions[0], core::Settings::programName());
}

TEST_F(WindowTest, TwelveRowsTakeThreeTicks) {
    open();
    ui::ItemListModel& model = audio().model();
    // Twelve empty rows first, so that every SET_ROW has a row to fill.
    model.appendRows(std::vector<ui::ItemListModel::Row>(12));
    for (int i = 0; i < 12; ++i) sendRow(0, i, "t" + std::to_string(i));
    // Counts the rows whose title column (column 3) has been filled.
    auto filled = [&] {
        int n = 0;
        for (int i = 0; i < 12; ++i) n += !model.cell(i, 3).isEmpty();
        return n;
    };
    // At five messages per tick, the filled count goes 5, 10, 12.
    window->tick();
    EXPECT_EQ(filled(), 5);
    window->tick();
    EXPECT_EQ(filled(), 10);
    window->tick();
    EXPECT_EQ(filled(), 12);
    EXPECT_EQ(model.cell(11, 3), "t11");
}

TEST_F(WindowTest, StatusAndWaitMessages) {
    open();
    msg::setStatusText("Loading files informations");
    // Both calls only queue messages. A single tick then applies the status text, sets the busy
    // flag and shows "Wait..." in part 0.
    msg::beginWaitByMessage();
    window->tick();
    EXPECT_EQ(window->statusText(3), "Loading files informations");
    EXPECT_TRUE(core::isBusy());
    EXPECT_EQ(window->statusText(0), "Wait...");
    msg::endWaitByMessage();
    window->tick();
    EXPECT_FALSE(core::isBusy());
    EXPECT_EQ(window->statusText(0), "Ready");
    // A malformed row message or one for a page that does not exist changes nothing.
    msg::sendByName("x", "MainWin", "SET_ROW", msg::Payload::own(infoTitled("a")));
    sendRow(4, 0, "b");
    window->tick();
    EXPECT_EQ(audio().model().rowCount(), 0);
}

TEST_F(WindowTest, ItemMenuFollowsTheRowsOneTickLater) {
    open();
    window->tick();
    for (QAction* a : window->itemMenu()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // The Item menu is only updated on ticks. Right after the row is added, every action is still
    // disabled.
    audio().model().appendRows(std::vector<ui::ItemListModel::Row>(1));
    for (QAction* a : window->itemMenu()->actions()) EXPECT_FALSE(a->isEnabled());
    window->tick();
    for (QAction* a : window->itemMenu()->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(window->statusText(1), "File Loaded:  1");
    // A row built with the default Row() counts as selected.
    EXPECT_EQ(window->statusText(2), "File Selected:  1");
}

TEST_F(WindowTest, CloseAndTabChangeRefusedWhileBusy) {
    open(true);
    // Busy: the close event is ignored and one beep sounds.
    ui::beginWait();
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(beeps.count(), 1);

    // A click on the other tab beeps and leaves the tab as it was.
    QTabBar* bar = window->tabs().tabBar();
    window->show();
    // A real mouse click on tab 1 is refused too.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    EXPECT_EQ(beeps.count(), 2);
    // Every refused request returns false and beeps once, which brings the count to 3.
    EXPECT_FALSE(window->tabs().requestTab(1));
    EXPECT_EQ(beeps.count(), 3);
    // The page's inner tabs follow the same rule.
    auto& inner = static_cast<ui::PageTabs&>(audio().innerTabs());
    EXPECT_FALSE(inner.requestTab(1));
    EXPECT_EQ(inner.currentIndex(), 0);
    EXPECT_EQ(beeps.count(), 4);
    // The count is reset so that the second half can expect no beeps at all.
    beeps.reset();

    // Once the wait ends, the click, the close and the inner tab request are all accepted without
    // a beep.
    ui::endWait();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(window->tabs().currentIndex(), 1);
    QCloseEvent again;
    QApplication::sendEvent(window.get(), &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_TRUE(inner.requestTab(1));
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(WindowTest, FirstTickClosesTheSplashAndStartsTheUpdateCheck) {
    testing_support::uiApp();
    window = std::make_unique<ui::MainWindow>(*settings, 29);
    // With the timer stopped, the test's own tick() calls are the only ticks.
    window->stopTicking();
    auto splash = std::make_unique<ui::Splash>();
    EXPECT_EQ(splash->windowTitle(), "Initializating Doduraz Rezevud Lite...");
    EXPECT_EQ(splash->statusText(), "Initializating Doduraz Rezevud Lite...");
    // The QPointer turns null when the window deletes the splash it adopted.
    QPointer<QWidget> alive = splash.get();
    window->adoptSplash(std::move(splash));
    int updateChecks = 0;
    // The update check is counted: it must run on the first tick only.
    window->setUpdateCheck([&] { ++updateChecks; });
    int steps = 0;
    // The pending step returns false. It is counted to show it runs only on the ticks after the
    // first.
    window->setPendingStep([&] {
        ++steps;
        return false;
    });
    // Before the first tick the window reports that it is starting and the busy flag is set.
    EXPECT_EQ(window->statusText(0), "Initializating...");
    EXPECT_TRUE(core::isBusy());

    window->tick();
    EXPECT_FALSE(core::isBusy());
    EXPECT_EQ(window->statusText(0), "Ready");
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(steps, 0);  // the pending-argument step belongs to the regular ticks
    window->tick();
    window->tick();
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(steps, 2);
}

TEST_F(WindowTest, MediaChangesReachEveryPageAfterStartUp) {
    // A CD page that records each media change as "+drive" when media arrived and "-drive" when it
    // left.
    struct Listening : testing_support::FakeCdPage {
        using FakeCdPage::FakeCdPage;
        void mediaChanged(bool arrived, const std::string& drive) override {
            heard.push_back((arrived ? "+" : "-") + drive);
        }
        std::vector<std::string> heard;
    };
    Listening* cd = nullptr;
    // The factory builds the CD page and keeps a raw pointer to it, so the test can read what it
    // heard. The window owns the page.
    window = std::make_unique<ui::MainWindow>(*settings, 29, [&](core::Settings& s) {
        auto page = std::make_unique<Listening>(s);
        cd = page.get();
        return page;
    });
    window->stopTicking();
    window->mediaChanged(true, "/dev/sr0");  // start-up still pending: ignored
    window->tick();
    window->mediaChanged(true, "/dev/sr0");
    window->mediaChanged(false, "/dev/sr1");
    // Only the two changes sent after the first tick arrive, in the order they were sent.
    EXPECT_EQ(cd->heard, (std::vector<std::string>{"+/dev/sr0", "-/dev/sr1"}));
}

}  // namespace

namespace {

// Play, Pause and Stop of the menu, of the page and of the player reach the one player; Play
// with no highlighted row plays row 0 of the page looked at and shows the "Player" tab.
TEST_F(WindowTest, PlayPauseAndStopGoThroughTheOnePlayer) {
    open(true);
    window->show();
    ui::PlayerPanel* player = window->player();
    ASSERT_NE(player, nullptr);
    // The player's own timer is stopped, so it does not advance on its own during the test.
    player->stopTicking();
    // The audio page is found by name and shown, so Play acts on its list.
    const int audioIndex = window->findPage("Audio");
    window->selectPage(audioIndex);
    std::vector<ui::ItemListModel::Row> rows(2);
    rows[0].texts[2] = "Zero";
    rows[0].texts[6] = "/nowhere/zero.wav";
    rows[1].texts[2] = "One";
    rows[1].texts[6] = "/nowhere/one.wav";
    audio().model().appendRows(std::move(rows));
    audio().showLoadFiles();
    // One tick enables the Item menu's actions for the rows just added.
    window->tick();

    QAction* play = nullptr;
    QAction* stop = nullptr;
    for (QAction* a : window->itemMenu()->actions()) {
        if (a->text() == "Play") play = a;
        if (a->text() == "Stop") stop = a;
    }
    ASSERT_TRUE(play && stop);
    // No row is highlighted, so Play starts row 0 and switches the page's inner tabs to index 0.
    play->trigger();
    EXPECT_EQ(audio().innerTabs().currentIndex(), 0);
    EXPECT_EQ(player->currentRow(), 0);
    EXPECT_EQ(player->attachedList(), &audio().model());
    EXPECT_TRUE(player->infoBox()->text().startsWith("File: Zero"));
    // The panel reaches the page's container later, after events are processed, so the test waits
    // for it.
    ASSERT_TRUE(testing_support::processUntil(
        [&] { return player->parentWidget() == &audio().playerContainer(); }));

    // With row 1 highlighted, the player's own Play button plays that row.
    audio().list().selectRow(1);
    player->button(ui::PlayerPanel::Play)->click();
    EXPECT_EQ(player->currentRow(), 1);

    stop->trigger();
    EXPECT_FALSE(player->positionSlider()->isEnabled());
    EXPECT_EQ(player->currentRow(), 1) << "Stop keeps the row";

    // The other page's tab takes the same panel.
    window->selectPage(audioIndex == 0 ? 1 : 0);
    ASSERT_TRUE(testing_support::processUntil(
        [&] { return player->parentWidget() == &window->currentPage()->playerContainer(); }));

    // While busy, Play from the menu only beeps.
    core::setBusy(true);
    const int before = beeps.count();
    play->trigger();
    EXPECT_EQ(beeps.count(), before + 1);
    core::setBusy(false);
}

}  // namespace
