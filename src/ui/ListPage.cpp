/*
 * Builds a list page's widgets and runs its actions, each refused while the program is busy and
 * most wrapped in wait mode. Dropped or added paths become model rows and are queued in pending_;
 * startJob then runs job 1 on the page thread, which reads each queued file's information and
 * posts it as "SET_ROW" to the main window, and the main window calls fillRow back on the
 * user-interface thread. The page lock guards pending_ and requestedJob_, so the page thread and
 * the user-interface thread never touch them at once. List files are built in memory, written
 * through QSaveFile and read only into an empty list.
 */
#include "ui/ListPage.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "core/BusyFlag.h"
#include "core/MessageNames.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "export/ListFile.h"
#include "export/MediaPaths.h"
#include "media/MediaFileInfo.h"
#include "ui/Beep.h"
#include "ui/FileDialogs.h"
#include "ui/ItemEditor.h"
#include "ui/ItemListModel.h"
#include "ui/PageTabs.h"
#include "ui/PictureButton.h"
#include "ui/ProportionalSplitter.h"
#include "ui/WaitMode.h"
#include "ui/export/ExportDialog.h"
#include "ui/player/PlayerContainer.h"

namespace ui {
namespace listfile = exporter::listfile;

namespace {

// With no caption the program name is used; the icon defaults to Information.
void showMessage(const std::string& text, const std::string& caption = {},
                 core::UserPrompt::Icon icon = core::UserPrompt::Icon::Information) {
    core::prompt().message(text, caption.empty() ? core::Settings::programName() : caption, icon);
}

// A width of zero or less leaves the button's width to the layout; the text doubles as its
// accessible name.
QPushButton* textButton(const QString& text, int width, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    if (width > 0) button->setFixedWidth(width);
    return button;
}

}  // namespace

// The model and view come first because the connections and the splitter need them, and topRow_
// must exist before any addPictureButton call, which appends to it.
ListPage::ListPage(core::Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    model_ = new ItemListModel(this);
    view_ = new ItemListView(model_, this);
    connect(view_, &ItemListView::pathsDropped, this, &ListPage::onDropped);
    connect(view_, &ItemListView::commandRequested, this, &ListPage::onListCommand);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(10, 5, 10, 10);
    root->setSpacing(20);

    auto* left = new QWidget(this);
    left->setFixedWidth(220);
    leftPanel_ = new QVBoxLayout(left);
    leftPanel_->setContentsMargins(0, 30, 0, 0);
    root->addWidget(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(5);
    topRow_ = new QHBoxLayout;
    topRow_->setSpacing(0);
    QPushButton* selectAllButton = textButton("Select All", 120, this);
    QPushButton* deselectAllButton = textButton("Deselect All", 120, this);
    QPushButton* invertButton = textButton("Invert Selection", 120, this);
    connect(selectAllButton, &QPushButton::clicked, this, &ListPage::selectAll);
    connect(deselectAllButton, &QPushButton::clicked, this, &ListPage::deselectAll);
    connect(invertButton, &QPushButton::clicked, this, &ListPage::invertSelection);
    topRow_->addWidget(selectAllButton);
    topRow_->addWidget(deselectAllButton);
    topRow_->addWidget(invertButton);
    topRow_->addSpacing(10);
    addPictureButton("Remove selected files from list", "list-remove", ":/icons/remove.xpm",
                     &ListPage::removeSelected);
    topRow_->addSpacing(10);
    addPictureButton("Edit item", "document-properties", ":/icons/edit.xpm", &ListPage::editItem);
    topRow_->addSpacing(10);
    addPictureButton("Play", "media-playback-start", ":/icons/play.xpm", &ListPage::play);
    addPictureButton("Pause", "media-playback-pause", ":/icons/pause.xpm", &ListPage::pause);
    addPictureButton("Stop", "media-playback-stop", ":/icons/stop.xpm", &ListPage::stop);
    topRow_->addStretch(1);
    right->addLayout(topRow_);

    // The inner tabs follow the busy rule of every tab control.
    innerTabs_ = new PageTabs(this);
    innerTabs_->setAccessibleName("Inner tabs");
    playerContainer_ = new PlayerContainer(innerTabs_);
    innerTabs_->addTab(playerContainer_, "Player");
    splitter_ = new ProportionalSplitter(this);
    splitter_->addWidget(view_);
    splitter_->addWidget(innerTabs_);
    // Both halves of the splitter keep a minimum height; the tabs' minimum is smaller by the
    // handle's size.
    view_->setMinimumHeight(ProportionalSplitter::kMinimum);
    innerTabs_->setMinimumHeight(ProportionalSplitter::kMinimum - ProportionalSplitter::kHandle);
    right->addWidget(splitter_, 1);
    root->addLayout(right, 1);

    // The left panel's common part: the output folder, Clear List and Convert.
    outputField_ = new QLineEdit(this);
    // Read-only, so the folder only changes through selectDirectory or setOutputFolder and the
    // user can't type one that skips the write test.
    outputField_->setReadOnly(true);
    outputField_->setAccessibleName("Output folder");
    outputField_->setPlaceholderText("Output folder");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(outputField_, 1);
    auto* folderButton =
        new PictureButton("Select directory", "folder-open", ":/icons/folder.xpm", this);
    connect(folderButton, &QToolButton::clicked, this, &ListPage::selectDirectory);
    folderRow->addWidget(folderButton);
    outputLabel_ = new QLabel("Output folder", this);
    outputLabel_->setBuddy(outputField_);
    leftPanel_->addWidget(outputLabel_);
    leftPanel_->addLayout(folderRow);
    QPushButton* clearButton = textButton("Clear List", 0, this);
    connect(clearButton, &QPushButton::clicked, this, &ListPage::clearList);
    leftPanel_->addWidget(clearButton);
    convertButton_ = textButton("Convert", 0, this);
    convertButton_->setIcon(PictureButton::themedIcon("system-run", ":/icons/convert.xpm"));
    convertButton_->setToolTip("Convert selected files");
    connect(convertButton_, &QPushButton::clicked, this, &ListPage::convert);
    leftPanel_->addWidget(convertButton_);
    leftPanel_->addStretch(1);
}

// Joins the page thread before the widgets and the queue it uses go away; job 1 stops after its
// current file once quitting_ is set.
ListPage::~ListPage() {
    stopThread();
}

// Each button is a fixed 20×20 picture button appended at the current end of topRow_, so calls
// must come in on-screen order.
QWidget* ListPage::addPictureButton(const QString& tip, const QString& themeIcon,
                                    const QString& fallback, void (ListPage::*action)()) {
    auto* button = new PictureButton(tip, themeIcon, fallback, this);
    button->setFixedSize(20, 20);
    connect(button, &QToolButton::clicked, this, action);
    topRow_->addWidget(button);
    return button;
}

void ListPage::initialise() {
    // Restores the output folder that selectDirectory saved under this page's "_SavePath" key.
    setOutputFolder(pageSetting("_SavePath"));
}

// Filter text in description|pattern form ended by "||"; with the base "*.*;" it gives "All files
// (*.*;)|*.*;||".
std::string ListPage::fileFilter() const {
    const std::string ext = ListPage::supportedExtensions();
    return "All files (" + ext + ")|" + ext + "||";
}

std::string ListPage::listFilter() const {
    return "Generic List files (*.viruv)|*.viruv|All files (*.*)|*.*||";
}

// Exact, case-sensitive match of the list file's header against each accepted type.
bool ListPage::recognisesListType(const std::string& header) const {
    for (const std::string& type : acceptedListTypes())
        if (header == type) return true;
    return false;
}

// The base page ignores media arrival and removal.
void ListPage::mediaChanged(bool, const std::string&) {}

// The key joins pageName() and the suffix, so the base page's "_SavePath" is "general_SavePath" in
// the settings section.
QString ListPage::pageSetting(const char* suffix) const {
    return QString::fromStdString(
        settings_.getString(core::Settings::kSection, pageName() + suffix));
}

void ListPage::setPageSetting(const char* suffix, const QString& value) {
    settings_.writeString(core::Settings::kSection, pageName() + suffix, value.toStdString());
}

QString ListPage::outputFolder() const {
    return outputField_->text();
}

void ListPage::setOutputFolder(const QString& folder) {
    outputField_->setText(folder);
    outputField_->setToolTip(folder);
}

void ListPage::setStatus(int part, const QString& text) {
    // Without a sink, which the main window sets in addPage, the text is dropped.
    if (status_) status_(part, text);
}

// --- adding rows -------------------------------------------------------------------------

void ListPage::onDropped(const QStringList& paths) {
    // Shortcuts are replaced by what they point to, then the paths take the same route as
    // addPaths.
    QStringList resolved;
    for (const QString& path : paths)
        resolved << QString::fromStdString(exporter::resolveShortcut(path.toStdString()));
    addPaths(resolved);
}

void ListPage::addPaths(const QStringList& names, const QString& folder) {
    // The wait begun here is ended by job 1's endWaitByMessage, even when no row was added, since
    // job 1 then runs with an empty queue.
    beginWait();
    // Each name is joined to the folder with "/" only when a folder was given.
    for (const QString& name : names) addPath(folder.isEmpty() ? name : folder + "/" + name);
    startJob(1);
}

bool ListPage::addPath(const QString& path) {
    // The filter is rebuilt for each path from the page's supportedExtensions(); collectFiles
    // turns the path into the matching files.
    const exporter::ExtensionFilter filter =
        exporter::ExtensionFilter::fromPatterns(supportedExtensions());
    const std::vector<std::string> files = exporter::collectFiles(path.toStdString(), filter);
    std::vector<ItemListModel::Row> rows;
    rows.reserve(files.size());
    QSet<QString> batch;
    for (const std::string& file : files) {
        const QString p = QString::fromStdString(file);
        // A file already in the model or earlier in this same batch is skipped with a beep, so one
        // call never adds a path twice.
        if (model_->contains(p) || batch.contains(p)) {
            beep();
            continue;
        }
        batch.insert(p);
        ItemListModel::Row row;
        // Only column 6 is set here; the rest of the row stays default until fillRow.
        row.texts[6] = p;
        rows.push_back(std::move(row));
    }
    // No new row: nothing is queued and the caller learns it from false.
    if (rows.empty()) return false;
    // appendRows returns the first new index and the rows from there to the end are taken as the
    // appended ones, each queued with its column 7 text; the lock is needed because the page
    // thread swaps pending_ away.
    const int first = model_->appendRows(std::move(rows));
    std::lock_guard guard(pageLock_);
    for (int i = first; i < model_->rowCount(); ++i)
        pending_.emplace_back(i, model_->cell(i, 7).toStdString());
    return true;
}

void ListPage::fillRow(int row, const media::MediaFileInfo& info) {
    // A further path named by the record is added before the row is filled; its new rows wait in
    // pending_ until job 1 next runs, as nothing here starts the thread.
    if (!info.pathToAdd.empty()) addPath(QString::fromStdString(info.pathToAdd));
    model_->fillFromInfo(row, info);
}

// --- the page thread ---------------------------------------------------------------------

void ListPage::startJob(int job) {
    // Under the page lock, so a thread ending its loop can't slip between the check and the
    // request: either it sees requestedJob_ or it has already cleared threadRunning_.
    std::lock_guard guard(pageLock_);
    // Only one request is kept: two calls during a job leave the later one, so 1 then 3 runs job 3
    // next.
    if (threadRunning_) {
        requestedJob_ = job;  // taken by the running thread when its job ends
        return;
    }
    // A thread that ended has already left its loop; this join returns at once.
    if (thread_.joinable()) thread_.join();
    // jobCode_ is set before the thread starts, so its first load sees this job.
    jobCode_ = job;
    threadRunning_ = true;
    thread_ = std::thread([this] { runThread(); });
}

void ListPage::runThread() {
    for (;;) {
        // Codes other than 1 and 3 run nothing and go straight to the request check.
        const int job = jobCode_.load();
        if (job == 1)
            readPendingInformation();
        else if (job == 3)
            secondJob();
        std::lock_guard guard(pageLock_);
        // The thread clears threadRunning_ under the same lock startJob takes, then returns, and a
        // later startJob joins it; quitting_ ends the loop even with a request waiting.
        if (requestedJob_ == 0 || quitting_) {
            jobCode_ = 0;
            threadRunning_ = false;
            return;
        }
        // Takes the waiting request and clears it, so each request runs once.
        jobCode_ = std::exchange(requestedJob_, 0);
    }
}

void ListPage::readPendingInformation() {
    msg::setStatusText("Loading files informations");
    // The whole queue is swapped out under the lock and read without it, so addPath can keep
    // queueing while files are read; rows queued meanwhile wait for the next job 1.
    std::deque<std::pair<int, std::string>> work;
    {
        std::lock_guard guard(pageLock_);
        work.swap(pending_);
    }
    // The page index is read once; each SET_ROW text is "page|row", for example "0|4" for row 4 of
    // page 0, which MainWindow::handle splits back.
    const int page = pageIndex_.load();
    for (const auto& [row, path] : work) {
        // Checked before each file, which is why stopThread waits for at most the current file;
        // returning here skips endWaitByMessage.
        if (quitting_) return;
        auto info =
            std::make_unique<media::MediaFileInfo>(media::MediaFileInfo::makeFromFile(path));
        // Each record goes out as the message's owned payload; the user-interface thread fills the
        // row from it.
        msg::sendByName(std::to_string(page) + "|" + std::to_string(row), msg::endpoints::MainWin,
                        msg::names::SET_ROW, msg::Payload::own(std::move(info)));
    }
    // Ends the wait that addPaths began, by a message rather than directly from this thread.
    msg::endWaitByMessage();
}

void ListPage::forgetPending() {
    std::lock_guard guard(pageLock_);
    pending_.clear();
}

void ListPage::stopThread() {
    // quitting_ is set first so a running job sees it and the loop exits instead of taking a
    // waiting request; join blocks until then.
    quitting_ = true;
    if (thread_.joinable()) thread_.join();
}

// --- actions -----------------------------------------------------------------------------

void ListPage::clearRows() {
    // Clearing the rows also forgets the list file path and empties the page's boxes.
    listPath_.clear();
    model_->clear();
    clearBoxes();
}

void ListPage::clearList() {
    // Each action returns at once while the program is busy; beginWait and endWait frame the model
    // change.
    if (refuseWhenBusy()) return;
    beginWait();
    clearRows();
    endWait();
}

void ListPage::selectAll() {
    if (refuseWhenBusy()) return;
    beginWait();
    model_->tickAll(true);
    endWait();
}

void ListPage::deselectAll() {
    if (refuseWhenBusy()) return;
    beginWait();
    model_->tickAll(false);
    endWait();
}

void ListPage::invertSelection() {
    if (refuseWhenBusy()) return;
    beginWait();
    model_->invertTicks();
    endWait();
}

void ListPage::removeSelected() {
    if (refuseWhenBusy()) return;
    beginWait();
    model_->removeTicked();
    endWait();
}

void ListPage::editItem() {
    if (refuseWhenBusy()) return;
    // The first highlighted row is edited, not the ticked ones; -1 or an index past the end shows
    // a message instead.
    const int row = view_->firstHighlightedRow();
    if (row < 0 || row >= model_->rowCount()) {
        showMessage("Select an item first");
        return;
    }
    ItemEditor editor(*model_, row, this);
    editor.exec();
}

void ListPage::selectDirectory() {
    if (refuseWhenBusy()) return;
    const QString folder = fileDialogs().chooseFolder(this, "Save to directory", outputFolder());
    // An empty result is a cancelled dialog: the folder stays as it was.
    if (folder.isEmpty()) return;
    QDir dir(folder);
    // The probe "test" shows that the folder takes new entries. An entry of that name that is
    // already there is the user's: another probe is used and nothing of theirs is removed.
    bool writable = false;
    if (!dir.exists("test")) {
        writable = dir.mkdir("test");
        if (writable) dir.rmdir("test");
    } else {
        // The XXXXXX part gives a fresh unique name, and the temporary folder is removed when
        // probe leaves scope.
        QTemporaryDir probe(dir.filePath("test-XXXXXX"));
        writable = probe.isValid();
    }
    if (!writable) {
        showMessage((folder + "\nThis directory is ReadOnly").toStdString(), "Invalid directory",
                    core::UserPrompt::Icon::Error);
        return;
    }
    // Saved to the setting before display, so the next initialise restores it.
    setPageSetting("_SavePath", folder);
    setOutputFolder(folder);
}

void ListPage::convert() {
    if (refuseWhenBusy()) return;
    // With no folder the user is asked once; a cancel or a read-only choice leaves it empty and
    // nothing converts.
    if (outputFolder().isEmpty()) selectDirectory();
    if (outputFolder().isEmpty()) return;
    // The job dialog takes the ticked rows of the model, and the page's endpoint hears
    // "END_CONVERSION".
    ExportDialog dialog(this, model().rows(), outputFolder().toStdString(), &settings(),
                        &endpoint());
    // Each disc cover the page knows is handed to the job runner by drive before the dialog opens.
    for (auto& [drive, picture] : discCovers()) dialog.runner().setDiscCover(drive, picture);
    // The dialog's job signals are passed on as the page's own, which MainWindow::addPage relays
    // to the window.
    connect(&dialog, &ExportDialog::jobStarted, this, &ListPage::jobStarted);
    connect(&dialog, &ExportDialog::jobProgress, this, &ListPage::jobProgress);
    connect(&dialog, &ExportDialog::jobEnded, this, &ListPage::jobEnded);
    // Modal: convert returns only when the dialog closes.
    dialog.exec();
}

void ListPage::play() {
    if (refuseWhenBusy()) return;
    // Index 0 is the Player tab added in the constructor, so the player panel shows before
    // playing.
    innerTabs_->setCurrentIndex(0);
    const int row = view_->firstHighlightedRow();
    // No highlighted row plays row 0.
    emit playRequested(row >= 0 ? row : 0);
}

void ListPage::pause() {
    if (refuseWhenBusy()) return;
    emit pauseRequested();
}

void ListPage::stop() {
    if (refuseWhenBusy()) return;
    emit stopRequested();
}

void ListPage::onListCommand(ItemListView::Command command) {
    // The list view's commands go through the same busy-checked actions as the buttons.
    switch (command) {
        case ItemListView::Command::Edit:
            editItem();
            break;
        case ItemListView::Command::Play:
            play();
            break;
        case ItemListView::Command::Pause:
            pause();
            break;
        case ItemListView::Command::Stop:
            stop();
            break;
    }
}

// --- list files --------------------------------------------------------------------------

int ListPage::saveListDialog() {
    // Returns -1 when busy, 0 on cancel, otherwise the save result.
    if (refuseWhenBusy()) return -1;
    const QString path =
        fileDialogs().saveFile(this, "Save List", pageSetting("_SaveListPath"),
                               qtFilter(listFilter()), QString::fromStdString(listType()));
    if (path.isEmpty()) return 0;
    // The folder, not the file, is remembered; listPath_ is set before saving, so a later saveList
    // targets this path even if this save fails.
    setPageSetting("_SaveListPath", QFileInfo(path).absolutePath());
    listPath_ = path;
    return saveListFile(path);
}

int ListPage::saveList() {
    // With a known path no dialog is shown.
    if (!listPath_.isEmpty()) return saveListFile(listPath_);
    return saveListDialog();
}

int ListPage::saveListFile(const QString& path) {
    if (refuseWhenBusy()) return -1;
    // Status part 3 shows the step and is cleared afterwards whatever the result.
    setStatus(3, "Saving list...");
    beginWait();
    std::ostringstream out;
    // The whole list is serialised into memory first, so the file is opened only once the bytes
    // exist.
    listfile::writeList(out, {listType(), model_->listRows()});
    const std::string bytes = out.str();
    // Written beside the old file and renamed over it: a failed save changes nothing on disk.
    // Unbuffered, so that a write that fails (a full disk, a size limit) is seen here: a
    // failure inside the buffer's flush at commit would go unnoticed and replace the old file
    // with a cut one.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                       file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
                       file.commit();
    // endWait runs on every path, success or failure, matching the beginWait above.
    endWait();
    setStatus(3, {});
    return saved ? 1 : -1;
}

int ListPage::loadListFile(const QString& path) {
    if (refuseWhenBusy()) return -1;
    setStatus(3, "Loading list...");
    beginWait();
    std::optional<listfile::List> list;
    // Rows are read only into an empty model, which is why openList clears the list first; a
    // non-empty model or an unopenable file leaves list empty and takes the failure branch.
    if (model_->rowCount() == 0) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        if (in) list = listfile::readList(in, acceptedListTypes());
    }
    int result = -1;
    if (list) {
        std::vector<ItemListModel::Row> rows;
        rows.reserve(list->rows.size());
        for (const listfile::ListRow& row : list->rows)
            rows.push_back(ItemListModel::fromListRow(row));
        // Loaded rows are appended without being queued in pending_, so job 1 does not read their
        // tags.
        model_->appendRows(std::move(rows));
        result = 1;
    } else {
        // A failed load empties the page, which also clears any list path openList set.
        clearRows();
    }
    endWait();
    setStatus(3, {});
    return result;
}

ListPage::UpdateBox ListPage::makeUpdateBox(const QString& title, int column) {
    // All three widgets are parented to the page; the caller only places them.
    UpdateBox box{new QLabel(title, this), new QLineEdit(this), new QPushButton(">>", this)};
    box.edit->setAccessibleName(title);
    box.label->setBuddy(box.edit);
    box.button->setToolTip("Update in all items");
    box.button->setAccessibleName(title + " >>");
    box.button->setAccessibleDescription("Update in all items");
    box.button->setFixedWidth(32);
    // The lambda keeps the edit's pointer and the column, so the button reads the box's text at
    // click time.
    connect(box.button, &QPushButton::clicked, this,
            [this, edit = box.edit, column] { applyToAll(edit, column); });
    return box;
}

void ListPage::applyToAll(QLineEdit* box, int column) {
    if (refuseWhenBusy()) return;
    beginWait();
    // Writes the box's current text, empty included, into the column of every row.
    model().setColumnForAll(column, box->text());
    endWait();
}

}  // namespace ui
