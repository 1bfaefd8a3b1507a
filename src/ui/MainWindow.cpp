/*
 * Runs the main window: a tab control of list pages, a four-part status bar, the menus and the one
 * player panel the pages share. Work reaches it as messages on its endpoint, and a timer calls
 * tick, which on the first run initialises the pages and shows the window, then on each later run
 * refreshes the counts, handles a few messages and lets every page tick. The timer stops when
 * nothing is left and restarts through wake, which any thread reaches by a queued call, so message
 * handling and fillRow stay on the user-interface thread.
 */
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <fstream>

#include "core/BusyFlag.h"
#include "core/MessageNames.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "export/ListFile.h"
#include "media/MediaFileInfo.h"
#include "player/PlaybackEngine.h"
#include "ui/AboutBox.h"
#include "ui/Beep.h"
#include "ui/ConverterPage.h"
#include "ui/FileDialogs.h"
#include "ui/ItemListModel.h"
#include "ui/PageTabs.h"
#include "ui/PictureButton.h"
#include "ui/WaitMode.h"
#include "ui/player/PlayerContainer.h"
#include "ui/player/PlayerPanel.h"

namespace ui {
namespace {

// Every message shown through this helper is an error under the program's name.
void showMessage(const std::string& text) {
    core::prompt().message(text, core::Settings::programName(), core::UserPrompt::Icon::Error);
}

}  // namespace

MainWindow::MainWindow(core::Settings& settings, int systemCode, PageFactory cdPage,
                       QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    // MainWin is the endpoint name that readPendingInformation addresses its "SET_ROW" messages
    // to.
    init(msg::endpoints::MainWin);
    // The hook may be called from any posting thread; the queued invocation runs wake later on the
    // window's own thread.
    setWakeHook(
        [this] { QMetaObject::invokeMethod(this, &MainWindow::wake, Qt::QueuedConnection); });
    ensurePictures();
    setAccessibleName(kTitle);
    // Installed, the program's own icon from the theme; from the build tree, the small picture.
    setWindowIcon(QIcon::fromTheme("org.doduraz.Rezevud", QIcon(":/icons/rezevud.xpm")));
    buildMenus();

    // Part 0 shows the wait state; parts 1 and 2 the counts; part 3 free text to the edge.
    for (std::size_t i = 0; i < status_.size(); ++i) {
        status_[i] = new QLabel(this);
        // A label's text is its accessible name: screen readers read the status itself.
        if (i < 3) status_[i]->setFixedWidth(120);
        statusBar()->addWidget(status_[i], i < 3 ? 0 : 1);
    }
    statusBar()->setSizeGripEnabled(true);
    statusBar()->setAccessibleName("Status bar");
    menuBar()->setAccessibleName("Menu bar");
    status_[0]->setText("Initializating...");
    // The wait begun here lasts until firstTick's endWait, once the pages are initialised.
    beginWait();
    setWaitListener([this](bool waiting) { status_[0]->setText(waiting ? "Wait..." : "Ready"); });

    tabs_ = new PageTabs(this);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(tabs_);
    setCentralWidget(central);

    // The player is built before any page, since addPage hands it to each page's Player container
    // and connects to it.
    player_ = new PlayerPanel(player::PlaybackEngine::instance(), settings_, central);
    player_->hide();  // until a page's "Player" tab takes it
    // The panel's own play command goes through the current page's play, with its busy check and
    // row choice.
    connect(player_, &PlayerPanel::playCommand, this, [this] { menuCommand(&ListPage::play); });

    // The CD page, when added, comes first and gets index 0; the converter page follows.
    if (systemCode > 5) {
        if (cdPage) addPage(cdPage(settings_), "Audio CD Extractor");
    } else {
        core::prompt().message(
            "Sorry, the CD Audio Extractor work only on Windows NT or major operating system.",
            core::Settings::programName(), core::UserPrompt::Icon::Warning);
    }
    addPage(std::make_unique<ConverterPage>(settings_), "Audio Converter");
    tabs_->setCurrentIndex(0);
    // Switching tabs wakes the timer so the counts follow the new page.
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::wake);

    setWindowTitle(kTitle);
    connect(&timer_, &QTimer::timeout, this, &MainWindow::tick);
    timer_.start(kTickMs);
}

MainWindow::~MainWindow() {
    // ticking_ is cleared first so no queued wake restarts the timer while the window goes.
    ticking_ = false;
    timer_.stop();
    // No poster may wake a window that is going.
    setWakeHook({});
    for (ListPage* p : pages_) p->setWakeHook({});
    // The player thread ends before the pages whose lists it plays.
    delete player_;
    setWaitListener({});
}

void MainWindow::addPage(std::unique_ptr<ListPage> page, const QString& title) {
    // A null page is ignored; otherwise the pointer is released and the tab control takes
    // ownership at the end.
    if (!page) return;
    ListPage* raw = page.release();
    // The index is the count before the push, so it matches the page's slot in pages_ and the
    // number its SET_ROW messages carry.
    raw->setPageIndex(static_cast<int>(pages_.size()));
    raw->setProperty("pageIndex", raw->pageIndex());
    raw->setAccessibleName(title);
    raw->setStatusSink([this](int part, const QString& text) { setStatusText(part, text); });
    pages_.push_back(raw);
    raw->playerContainer().setPanel(player_);
    // Each play request passes the asking page's own model, so the shared player plays that page's
    // list.
    connect(raw, &ListPage::playRequested, player_,
            [this, raw](int row) { player_->playRow(row, &raw->model()); });
    connect(raw, &ListPage::pauseRequested, player_, &PlayerPanel::pause);
    connect(raw, &ListPage::stopRequested, player_, &PlayerPanel::stop);
    connect(raw, &ListPage::jobStarted, this, &MainWindow::jobStarted);
    connect(raw, &ListPage::jobProgress, this, &MainWindow::jobProgress);
    connect(raw, &ListPage::jobEnded, this, &MainWindow::jobEnded);
    raw->setWakeHook(
        [this] { QMetaObject::invokeMethod(this, &MainWindow::wake, Qt::QueuedConnection); });
    // The status bar counts and the "Item" menu follow the lists.
    QAbstractItemModel* model = &raw->model();
    // Any insert, removal, data change or reset of the model restarts the timer so the counts and
    // the Item menu catch up.
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, changed, this, &MainWindow::wake);
    connect(model, &QAbstractItemModel::dataChanged, this, &MainWindow::wake);
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::wake);
    tabs_->addTab(raw, title);  // the tab control owns the page from here
}

void MainWindow::adoptSplash(std::unique_ptr<QWidget> splash) {
    splash_ = std::move(splash);
}

ListPage* MainWindow::page(int index) const {
    // Out-of-range indexes, including -1 from an empty tab control, give nullptr.
    return index >= 0 && index < pageCount() ? pages_[index] : nullptr;
}

PlayerPanel* MainWindow::player() const {
    return player_;
}

ListPage* MainWindow::currentPage() const {
    return page(tabs_->currentIndex());
}

int MainWindow::findPage(const std::string& name) const {
    for (int i = 0; i < pageCount(); ++i)
        if (pages_[i]->pageName() == name) return i;
    return -1;
}

void MainWindow::selectPage(int index) {
    if (index >= 0 && index < pageCount()) tabs_->setCurrentIndex(index);
}

QString MainWindow::statusText(int part) const {
    // Parts 0 to 3 only; any other part reads empty and is never written.
    return part >= 0 && part < 4 ? status_[part]->text() : QString();
}

void MainWindow::setStatusText(int part, const QString& text) {
    if (part >= 0 && part < 4) status_[part]->setText(text);
}

// --- the tick ----------------------------------------------------------------------------

void MainWindow::tick() {
    // firstTick repeats on each tick until it completes and clears startupWorkPending_.
    if (startupWorkPending_)
        firstTick();
    else
        regularTick();
}

void MainWindow::firstTick() {
    // No current tab yet: the start is retried on the next tick.
    if (tabs_->currentIndex() < 0) return;
    for (ListPage* p : pages_) p->initialise();
    // From here mediaChanged reaches the pages.
    startupPending_ = false;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // A 740×560 rectangle is centred on the screen's available area, an empty rectangle when there
    // is no screen, before maximising.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(740, 560), screen));
    showMaximized();
    // Ends the constructor's wait, then drops the splash.
    endWait();
    splash_.reset();
    // The optional update check runs once, after the window shows.
    if (updateCheck_) updateCheck_();
    startupWorkPending_ = false;
}

void MainWindow::regularTick() {
    if (ListPage* current = currentPage()) {
        const ItemListModel& model = current->model();
        status_[1]->setText(QString("File Loaded:  %1").arg(model.rowCount()));
        status_[2]->setText(QString("File Selected:  %1").arg(model.tickedCount()));
        const bool rows = model.rowCount() > 0;
        // The Item actions are enabled only while the current page has at least one row.
        for (QAction* action : itemMenu_->actions()) action->setEnabled(rows);
    }
    // At most kMessagesPerTick messages per tick keep the window responsive; any left over make
    // pending() true and keep the timer running.
    for (int i = 0; i < kMessagesPerTick; ++i) {
        std::unique_ptr<msg::Message> message = takeNext();
        if (!message) break;
        handle(*message);
    }
    bool more = pending();
    for (ListPage* p : pages_) {
        p->tick();
        more = more || p->tickPending();
    }
    // pendingStep_, when set, keeps the timer going while it returns true.
    if (pendingStep_ && pendingStep_()) more = true;
    if (!more) timer_.stop();  // until something wakes it
}

void MainWindow::wake() {
    // No restart once closeEvent or the destructor cleared ticking_, nor while the timer already
    // runs.
    if (ticking_ && !timer_.isActive()) timer_.start(kTickMs);
}

void MainWindow::handle(msg::Message& message) {
    if (message.name == msg::names::SET_STATUS) {
        // SET_STATUS: the text is the part number and the payload the string; a missing payload
        // clears the part and a non-numeric text is ignored.
        const std::string* text = message.payload.get<std::string>();
        try {
            setStatusText(std::stoi(message.text),
                          text ? QString::fromStdString(*text) : QString());
        } catch (const std::exception&) {
        }
    } else if (message.name == msg::names::SET_WAIT) {
        // SET_WAIT: a nonzero value begins a wait, zero ends one.
        if (message.payload.value() != 0)
            beginWait();
        else
            endWait();
    } else if (message.name == msg::names::SET_ROW) {
        // SET_ROW: text "1|12" fills row 12 of page 1 from the payload's record; no bar, no record
        // or no tabs drops the message, an unknown page index gives nullptr and is skipped, and
        // bad numbers are caught.
        const std::size_t bar = message.text.find('|');
        const auto* info = message.payload.get<media::MediaFileInfo>();
        if (bar == std::string::npos || !info || tabs_->currentIndex() < 0) return;
        try {
            ListPage* target = page(std::stoi(message.text.substr(0, bar)));
            if (target) target->fillRow(std::stoi(message.text.substr(bar + 1)), *info);
        } catch (const std::exception&) {
        }
    }
}

// --- list files --------------------------------------------------------------------------

int MainWindow::openList(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) return -1;
    // Only the first field, the header, is read here; the chosen page reads the file again itself.
    const std::string header = exporter::listfile::readField(in).value_or(std::string());
    in.close();
    int target = -1;
    // The generic type goes to the page named "Audio"; any other non-empty header goes to the
    // first page recognising it, in tab order.
    if (header == exporter::listfile::kGenericType) {
        target = findPage("Audio");
    } else {
        for (int i = 0; i < pageCount() && target < 0; ++i)
            if (!header.empty() && pages_[i]->recognisesListType(header)) target = i;
    }
    // No page takes the header: 0, shown as an unknown format.
    if (target < 0) return 0;
    ListPage* p = pages_[target];
    selectPage(target);
    p->setPageSetting("_LoadListPath", QFileInfo(path).absolutePath());
    // Cleared first because loadListFile reads only into an empty model; if clearList is refused
    // as busy, loadListFile refuses too and returns -1.
    p->clearList();
    // listPath_ is set before loading; a failed load clears it again through clearRows.
    p->setListPath(path);
    return p->loadListFile(path);
}

void MainWindow::openListDialog() {
    ListPage* current = currentPage();
    // Refused with a beep while busy or with no page.
    if (core::isBusy() || !current) {
        beep();
        return;
    }
    std::string patterns;
    std::string filters;
    for (ListPage* p : pages_) {
        patterns += "*." + p->listType() + ";";
        std::string f = p->listFilter();
        // Each filter ends in "||"; dropping one '|' leaves "|" to join it to the next part, and
        // with one viruv page the patterns become "*.viruv;*.viruv".
        if (!f.empty() && f.back() == '|') f.pop_back();
        filters += f;
    }
    patterns += "*.viruv";
    filters += "Generic List files (*.viruv)|*.viruv|All files (*.*)|*.*||";
    // The combined entry comes first, listing every page's pattern, then each page's own entries
    // and the generic ones.
    const std::string filter = "All List files (" + patterns + ")|" + patterns + "|" + filters;
    const QString path = fileDialogs().openFile(
        this, "Open List", current->pageSetting("_LoadListPath"), qtFilter(filter));
    if (path.isEmpty()) return;
    const int result = openList(path);
    // 0 means no page takes the header and -1 a file that can't be opened or loaded; success shows
    // nothing.
    if (result == 0) showMessage("Error: unknown format list");
    if (result == -1) showMessage("Error while loading list");
}

void MainWindow::saveList(bool askPath) {
    ListPage* current = currentPage();
    // No current page counts as a failure; a cancelled dialog (0) shows nothing.
    const int result = !current ? -1 : askPath ? current->saveListDialog() : current->saveList();
    if (result == -1) showMessage("Error while saving list");
}

// --- menus -------------------------------------------------------------------------------

void MainWindow::menuCommand(void (ListPage::*action)()) {
    // With no current page the command does nothing.
    if (ListPage* current = currentPage()) (current->*action)();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->addAction("New List", this, [this] { menuCommand(&ListPage::clearList); });
    file->addAction("Open List", this, &MainWindow::openListDialog);
    file->addAction("Save List", this, [this] { saveList(false); });
    file->addAction("Save List As..", this, [this] { saveList(true); });
    file->addSeparator();
    file->addAction("Exit", this, &QWidget::close);

    itemMenu_ = menuBar()->addMenu("Item");
    itemMenu_->addAction("Edit", this, [this] { menuCommand(&ListPage::editItem); });
    itemMenu_->addAction("Play", this, [this] { menuCommand(&ListPage::play); });
    itemMenu_->addAction("Pause", this, [this] { menuCommand(&ListPage::pause); });
    itemMenu_->addAction("Stop", this, [this] { menuCommand(&ListPage::stop); });
    itemMenu_->addAction("Select All", this, [this] { menuCommand(&ListPage::selectAll); });
    itemMenu_->addAction("Deselect All", this, [this] { menuCommand(&ListPage::deselectAll); });
    itemMenu_->addAction("Invert Selection", this,
                         [this] { menuCommand(&ListPage::invertSelection); });
    itemMenu_->addAction("Remove Selected Files", this,
                         [this] { menuCommand(&ListPage::removeSelected); });
    itemMenu_->addAction("Convert Selected Files", this,
                         [this] { menuCommand(&ListPage::convert); });
    // Disabled until regularTick sees rows in the current page.
    for (QAction* action : itemMenu_->actions()) action->setEnabled(false);

    QMenu* help = menuBar()->addMenu("Help");
    help->addAction("Help", this, &MainWindow::showHelp);
    help->addAction("About", this, &MainWindow::showAbout);
}

void MainWindow::showAbout() {
    AboutBox about(this);
    about.exec();
}

void MainWindow::showHelp() {
    core::prompt().message(
        "Drop media files or folders onto the list (or use File > Open List), tick the rows "
        "to convert, choose the output folder and press Convert.\n"
        "Double-click a row to edit its tags. The converted files go to the output folder, "
        "in an artist and album folder each.",
        "Help", core::UserPrompt::Icon::Information);
}

// --- window events -----------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    // A busy program keeps the window open; otherwise ticking stops before the close goes ahead.
    if (refuseWhenBusy()) {
        event->ignore();
        return;
    }
    ticking_ = false;
    timer_.stop();
    event->accept();
}

void MainWindow::mediaChanged(bool arrived, const std::string& drive) {
    // Media events before firstTick are dropped, since the pages are not initialised yet.
    if (startupPending_) return;
    for (ListPage* p : pages_) p->mediaChanged(arrived, drive);
}

void MainWindow::bringForward() {
    // Maximises, raises and activates, in that order, to bring the window to the front.
    showMaximized();
    raise();
    activateWindow();
}

}  // namespace ui
