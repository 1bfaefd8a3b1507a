#include "ui/CdPage.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "cd/CDDrives.h"
#include "cd/lookup/DiscSession.h"
#include "core/BusyFlag.h"
#include "core/Message.h"
#include "core/MessageNames.h"
#include "core/Settings.h"
#include "media/DriveChangeFlags.h"
#include "media/MediaAudioCDInfo.h"
#include "ui/Beep.h"
#include "ui/CoverViewer.h"
#include "ui/FileDialogs.h"
#include "ui/ItemListModel.h"
#include "ui/PictureButton.h"
#include "ui/WaitMode.h"

namespace ui {
namespace {

constexpr int kValueRole = Qt::UserRole;
constexpr int kDriveRole = Qt::UserRole + 1;

// Disc images are long paths: the closed list shows the start and the end of the entry (the
// folder and the title) rather than the start alone.
class DriveCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

    // A click (or Alt+Down) while the program is busy beeps and leaves the list closed.
    void showPopup() override {
        if (core::isBusy()) {
            beep();
            return;
        }
        QComboBox::showPopup();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        option.currentText =
            fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QStringList cueFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths)
        if (cd::hasDiscImageExtension(path.toStdString())) files << path;
    return files;
}

QStringList cueFiles(const QMimeData* data) {
    QStringList paths;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
    return cueFiles(paths);
}

}  // namespace

CdPage::CdPage(core::Settings& settings, QWidget* parent) : ListPage(settings, parent) {
    endpoint().init(kEndpoint);
    list().setAcceptsFiles(false);
    setAcceptDrops(true);

    const std::string stored = settings.getString(core::Settings::kSection, kImagesKey);
    for (const QString& line : QString::fromStdString(stored).split('\n', Qt::SkipEmptyParts))
        images_.push_back(line.toStdString());

    // The left panel from the top: the drive row, the cover, the year, the three boxes.
    auto* top = new QVBoxLayout;
    auto* selectRow = new QHBoxLayout;
    auto* selectLabel = new QLabel("Select CD", this);
    selectRow->addWidget(selectLabel, 1);
    auto* addImage =
        new PictureButton("Add disc image…", "document-open", ":/icons/folder.xpm", this);
    addImage->setFixedSize(20, 20);
    connect(addImage, &QToolButton::clicked, this, &CdPage::addDiscImageDialog);
    selectRow->addWidget(addImage);
    auto* refreshButton = new PictureButton("Refresh", "view-refresh", ":/icons/refresh.xpm", this);
    refreshButton->setFixedSize(20, 20);
    connect(refreshButton, &QToolButton::clicked, this, &CdPage::refresh);
    selectRow->addWidget(refreshButton);
    top->addLayout(selectRow);

    drives_ = new DriveCombo(this);
    drives_->view()->setTextElideMode(Qt::ElideMiddle);
    drives_->setToolTip("Select CD Drive");
    drives_->setAccessibleName("Select CD");
    drives_->setAccessibleDescription("Select CD Drive");
    drives_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    drives_->setMinimumContentsLength(10);
    selectLabel->setBuddy(drives_);
    connect(drives_, &QComboBox::activated, this, &CdPage::onActivated);
    top->addWidget(drives_);

    cover_ = new CoverViewer(this);
    cover_->setFixedSize(210, 210);
    top->addWidget(cover_, 0, Qt::AlignHCenter);

    year_ = new QLabel("0000", this);
    year_->setAccessibleDescription("Year");
    top->addWidget(year_);

    auto* boxes = new QGridLayout;
    auto addBox = [&](int line, const QString& title, int column) {
        const UpdateBox box = makeUpdateBox(title, column);
        boxes->addWidget(box.label, 2 * line, 0, 1, 2);
        boxes->addWidget(box.edit, 2 * line + 1, 0);
        boxes->addWidget(box.button, 2 * line + 1, 1);
        return box.edit;
    };
    album_ = addBox(0, "Album", 4);
    artist_ = addBox(1, "Artist", 2);
    genre_ = addBox(2, "Genre", 5);
    top->addLayout(boxes);
    leftPanel()->setContentsMargins(0, 0, 0, 0);
    leftPanel()->insertLayout(0, top);
    leftPanel()->insertSpacing(1, 10);
    // The output folder, Clear List and Extract follow the bottom edge when there is room,
    // and the boxes above when there is not: the stretch moves from below them to above.
    leftPanel()->insertStretch(2, 1);
    QLayoutItem* last = leftPanel()->itemAt(leftPanel()->count() - 1);
    if (last && last->spacerItem()) delete leftPanel()->takeAt(leftPanel()->count() - 1);

    outputLabel()->setText("Save to directory");
    convertButton()->setText("Extract");
    convertButton()->setAccessibleName("Extract");
    showPlaceholder();
}

CdPage::~CdPage() {
    closing_ = true;
    stopThread();
}

void CdPage::initialise() {
    ListPage::initialise();
}

std::string CdPage::currentDrive() const {
    std::lock_guard guard(lock_);
    return currentDrive_;
}

QStringList CdPage::discImages() const {
    std::lock_guard guard(lock_);
    QStringList list;
    for (const std::string& image : images_) list << QString::fromStdString(image);
    return list;
}

std::vector<std::string> CdPage::imagePaths() const {
    std::lock_guard guard(lock_);
    return images_;
}

void CdPage::storeImages() {
    std::string joined;
    {
        std::lock_guard guard(lock_);
        for (const std::string& image : images_) joined += image + "\n";
    }
    settings().writeString(core::Settings::kSection, kImagesKey, joined);
}

bool CdPage::tickPending() const {
    {
        std::lock_guard guard(lock_);
        if (refreshRequested_) return true;  // waits for the program to be free
    }
    return ListPage::tickPending();
}

void CdPage::requestRefresh() {
    wakeOwner();
    std::lock_guard guard(lock_);
    refreshRequested_ = true;
}

// --- what the window tells the page ------------------------------------------------------

void CdPage::mediaChanged(bool, const std::string& drive) {
    requestRefresh();
    // A read under way on that drive gives up instead of showing a disc that has gone.
    if (core::isBusy()) media::driveChangeFlags::set(drive);
}

void CdPage::tick() {
    bool due = false;
    {
        std::lock_guard guard(lock_);
        if (refreshRequested_ && !core::isBusy()) {
            refreshRequested_ = false;
            due = true;
        }
    }
    if (due) {
        while (std::unique_ptr<msg::Message> message = endpoint().takeNext()) handle(*message);
        refresh();
    }
    if (std::unique_ptr<msg::Message> message = endpoint().takeNext()) handle(*message);
}

void CdPage::handle(msg::Message& message) {
    if (message.name == msg::names::SET_CD_INFO) {
        if (const auto* record = message.payload.get<media::MediaAudioCDInfo>()) showInfo(*record);
    } else if (message.name == msg::names::SET_COVER) {
        if (message.text.empty() || message.text != currentDiscId_) return;
        showCover(message.payload.takeBytes());
    } else if (message.name == msg::names::SET_COMBO_ITEM) {
        std::string drive;
        {
            std::lock_guard guard(lock_);
            const auto at = static_cast<std::size_t>(drives_->count());
            if (at < scanned_.size()) drive = scanned_[at];
        }
        drives_->addItem(QString::fromStdString(message.text));
        const int index = drives_->count() - 1;
        drives_->setItemData(index, static_cast<int>(message.payload.value()), kValueRole);
        drives_->setItemData(index, QString::fromStdString(drive), kDriveRole);
        drives_->setItemData(index, QString::fromStdString(message.text), Qt::ToolTipRole);
    } else if (message.name == msg::names::END_LOAD_LIST_DEVICE) {
        if (!wantedDrive_.empty()) {
            const int at = drives_->findData(QString::fromStdString(wantedDrive_), kDriveRole);
            if (at >= 0) {
                remembered_ = at;
                wantedDrive_.clear();
            }
        }
        drives_->setCurrentIndex(remembered_);
        selectionHandler();
    } else if (message.name == msg::names::COMMAND_LINE) {
        selectDrive(message.text);
    } else if (message.name == msg::names::END_CONVERSION) {
        // Only a disc's own cover goes beside its tracks; the placeholder is ours, not theirs.
        if (showsCover_) cd::DiscSession::writeFolderPicture(cover_->picture(), message.text);
    }
}

void CdPage::selectDrive(const std::string& drive) {
    if (drive.empty()) return;
    if (cd::hasDiscImageExtension(drive)) {
        const std::string absolute =
            QFileInfo(QString::fromStdString(drive)).absoluteFilePath().toStdString();
        bool added = false;
        {
            std::lock_guard guard(lock_);
            if (std::find(images_.begin(), images_.end(), absolute) == images_.end() &&
                cd::isDiscImage(absolute)) {
                images_.push_back(absolute);
                added = true;
            }
        }
        if (added) {
            storeImages();
            requestRefresh();
        }
        wantedDrive_ = absolute;
    } else {
        wantedDrive_ = drive;
    }
    const int at = drives_->findData(QString::fromStdString(wantedDrive_), kDriveRole);
    bool refreshDue = false;
    {
        std::lock_guard guard(lock_);
        refreshDue = refreshRequested_;
    }
    if (at < 0) {
        // Not listed yet: the next scan picks it.
        requestRefresh();
        return;
    }
    remembered_ = at;
    wantedDrive_.clear();
    if (refreshDue || core::isBusy()) return;
    beginWait();
    drives_->setCurrentIndex(at);
    selectionHandler();
}

void CdPage::showInfo(const media::MediaAudioCDInfo& record) {
    album_->setText(QString::fromStdString(record.album));
    artist_->setText(QString::fromStdString(record.artist));
    genre_->setText(QString::fromStdString(record.genre));
    year_->setText(QString::fromStdString(record.year));
    currentDiscId_ = record.discId;
}

void CdPage::showCover(const std::vector<unsigned char>& bytes) {
    showsCover_ = !bytes.empty() && cover_->loadFromBytes(bytes);
    if (showsCover_) {
        coverBytes_ = bytes;
    } else {
        showPlaceholder();
    }
}

void CdPage::showPlaceholder() {
    cover_->loadFromResource(CoverViewer::kPlaceholder);
    showsCover_ = false;
    coverBytes_.clear();
}

std::map<std::string, std::vector<unsigned char>> CdPage::discCovers() const {
    if (!showsCover_) return {};
    return {{currentDrive(), coverBytes_}};
}

void CdPage::clearBoxes() {
    album_->clear();
    artist_->clear();
    genre_->clear();
    year_->clear();
    showPlaceholder();
    currentDiscId_.clear();
}

// --- the drive list ----------------------------------------------------------------------

void CdPage::refresh() {
    if (refuseWhenBusy()) return;
    startScan();
}

std::vector<std::string> CdPage::drivesToScan() const {
    // Images whose sheet has gone stay listed, as discs that cannot be read.
    std::vector<std::string> drives = cd::opticalDrives();
    std::lock_guard guard(lock_);
    for (const std::string& image : images_)
        if (std::find(drives.begin(), drives.end(), image) == drives.end()) drives.push_back(image);
    return drives;
}

void CdPage::startScan() {
    model().clear();
    forgetPending();
    setListPath({});
    clearBoxes();
    drives_->clear();
    media::driveChangeFlags::clearAll();
    beginWait();
    {
        std::lock_guard guard(lock_);
        config_ = cd::LookupConfig::fromSettings(settings());
        scanned_.clear();
        discIds_.clear();
    }
    startJob(3);
}

void CdPage::onActivated(int) {
    if (refuseWhenBusy()) {
        drives_->setCurrentIndex(remembered_);
        return;
    }
    beginWait();
    selectionHandler();
}

void CdPage::selectionHandler() {
    const int index = drives_->currentIndex();
    if (index < 0 || drives_->itemData(index, kValueRole).toInt() != 1) {
        if (remembered_ < drives_->count()) drives_->setCurrentIndex(remembered_);
        endWait();
        return;
    }
    remembered_ = index;
    const std::string drive = drives_->itemData(index, kDriveRole).toString().toStdString();
    {
        std::lock_guard guard(lock_);
        currentDrive_ = drive;
        config_ = cd::LookupConfig::fromSettings(settings());
    }
    if (drive.empty()) {
        endWait();
        return;
    }
    setListPath({});
    model().clear();
    forgetPending();
    clearBoxes();
    startJob(1);
}

// --- disc images -------------------------------------------------------------------------

void CdPage::addDiscImageDialog() {
    if (refuseWhenBusy()) return;
    const QString path = fileDialogs().openFile(this, "Add disc image", pageSetting("_ImagePath"),
                                                "CUE sheets (*.cue *.CUE)");
    if (path.isEmpty()) return;
    setPageSetting("_ImagePath", QFileInfo(path).absolutePath());
    addDiscImage(path);
}

bool CdPage::addDiscImage(const QString& cuePath) {
    if (refuseWhenBusy()) return false;
    const std::string path = QFileInfo(cuePath).absoluteFilePath().toStdString();
    if (!cd::isDiscImage(path) || path.find('\n') != std::string::npos) {
        beep();
        return false;
    }
    selectDrive(path);
    return true;
}

void CdPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!cueFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CdPage::dropEvent(QDropEvent* event) {
    const QStringList files = cueFiles(event->mimeData());
    if (files.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    dropFiles(files);
}

void CdPage::dropFiles(const QStringList& paths) {
    for (const QString& file : cueFiles(paths)) addDiscImage(file);
}

}  // namespace ui
