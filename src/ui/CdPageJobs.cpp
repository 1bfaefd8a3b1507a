// The CD page's work on its page thread (the drive scan and the disc read) and its list files.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <fstream>
#include <sstream>

#include "cd/lookup/DiscReading.h"
#include "cd/lookup/DiscSession.h"
#include "core/Message.h"
#include "core/MessageNames.h"
#include "core/Obj.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "export/ListFile.h"
#include "media/CCache.h"
#include "media/CoverStore.h"
#include "media/MediaAudioCDInfo.h"
#include "ui/Beep.h"
#include "ui/CdPage.h"
#include "ui/CoverViewer.h"
#include "ui/ItemListModel.h"
#include "ui/WaitMode.h"

namespace ui {
namespace listfile = exporter::listfile;

// Job 3: every drive's entry, the scan stopping early when a new one was asked for.
void CdPage::secondJob() {
    const std::vector<std::string> drives = drivesToScan();
    cd::LookupConfig config;
    {
        std::lock_guard guard(lock_);
        scanned_ = drives;
        config = config_;
    }
    const cd::DiscReading reading(config);
    for (const std::string& drive : drives) {
        if (closing_) return;
        const std::string title = reading.albumTitleForDriveList(drive);
        if (!title.empty()) {
            const std::string id = reading.discIdentifier(drive);
            std::lock_guard guard(lock_);
            discIds_[drive] = id;
        }
        endpoint().post(drive + "/" + (title.empty() ? std::string(kNotAudio) : title),
                        msg::names::SET_COMBO_ITEM, msg::Payload::word(title.empty() ? 0 : 1));
        std::lock_guard guard(lock_);
        if (refreshRequested_) break;
    }
    endpoint().post({}, msg::names::END_LOAD_LIST_DEVICE);
}

// Job 1: the selected disc's rows and information, then its cover once the wait has ended.
void CdPage::readPendingInformation() {
    msg::setStatusText("Loading files informations");
    std::string drive;
    cd::LookupConfig config;
    {
        std::lock_guard guard(lock_);
        drive = currentDrive_;
        config = config_;
    }
    cd::DiscSession disc(config, drive);
    // The drive scan has found an audio CD here: no second look before reading it.
    if (drive.empty() || !disc.read(false) || closing_) {
        msg::endWaitByMessage();
        return;
    }
    const std::string page = std::to_string(pageIndex());
    const std::vector<media::MediaFileInfo> rows = disc.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        msg::sendByName(page + "|" + std::to_string(i), msg::endpoints::MainWin,
                        msg::names::SET_ROW,
                        msg::Payload::own(std::make_unique<media::MediaFileInfo>(rows[i])));
    }
    const media::MediaAudioCDInfo& record = disc.disc();
    endpoint().post(record.discId, msg::names::SET_CD_INFO,
                    msg::Payload::own(std::make_unique<media::MediaAudioCDInfo>(record)));
    msg::endWaitByMessage();

    msg::setStatusText("Downloading Album art...");
    const cd::DiscSession::Cover cover = disc.fetchCover();
    if (cover.busy || closing_) return;  // the other fetch reports
    if (cover.found) {
        msg::setStatusText("");
        endpoint().post(record.discId, msg::names::SET_COVER, msg::Payload::bytes(cover.bytes));
    } else {
        msg::setStatusText("Album art not found for " + drive);
        endpoint().post(record.discId, msg::names::SET_COVER);
    }
}

// --- list files --------------------------------------------------------------------------

int CdPage::saveListFile(const QString& path) {
    if (refuseWhenBusy()) return -1;
    setStatus(3, "Saving list...");
    beginWait();
    int result = -1;
    const std::string drive = currentDrive();
    if (drive.size() >= 2) {
        listfile::CdList list;
        // The disc shown is the selected drive's: a disc change since then asked for a new
        // scan, which emptied the page. Asking the drive again could stall this thread.
        list.discId = currentDiscId_;
        if (!list.discId.empty()) {
            std::optional<std::vector<unsigned char>> picture =
                media::coverStore::find(list.discId);
            if (!picture) {
                // The cover the read fetched is in the disc cache; no second download here.
                if (auto cached = media::CCache::instance().find(list.discId);
                    cached && !cached->coverFetchBusy && !cached->coverPicture.empty()) {
                    media::coverStore::add(list.discId, cached->coverPicture);
                    picture = cached->coverPicture;
                }
            }
            if (picture) list.picture = std::move(*picture);
            list.album = album_->text().toStdString();
            list.artist = artist_->text().toStdString();
            list.genre = genre_->text().toStdString();
            list.year = yearLabel()->text().toStdString();
            list.rows = model().listRows();
        }
        std::ostringstream out;
        listfile::writeCdList(out, list);
        const std::string bytes = out.str();
        // Unbuffered, as the other pages' lists: a failed write must not replace the old file.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
            file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.commit())
            result = 1;
    }
    endWait();
    setStatus(3, {});
    return result;
}

int CdPage::loadListFile(const QString& path) {
    if (refuseWhenBusy()) return -1;
    setStatus(3, "Loading list...");
    beginWait();
    std::optional<listfile::CdList> list;
    if (model().rowCount() == 0) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        if (in) list = listfile::readCdList(in);
    }
    int result = -1;
    int found = -1;
    if (list && !list->discId.empty()) {
        std::lock_guard guard(lock_);
        for (int i = 0; i < driveList()->count() && found < 0; ++i) {
            if (driveList()->itemData(i, Qt::UserRole).toInt() != 1) continue;
            const std::string drive =
                driveList()->itemData(i, Qt::UserRole + 1).toString().toStdString();
            const auto id = discIds_.find(drive);
            if (id != discIds_.end() && id->second == list->discId) {
                found = i;
                currentDrive_ = drive;
            }
        }
    }
    if (list && found < 0) {
        endWait();
        setStatus(3, {});
        core::prompt().message("The cd must be inserted!", core::Settings::programName(),
                               core::UserPrompt::Icon::Warning);
        return -1;
    }
    if (list) {
        remembered_ = found;
        driveList()->setCurrentIndex(found);
        clearBoxes();
        currentDiscId_ = list->discId;
        if (!list->picture.empty()) {
            media::coverStore::add(list->discId, list->picture);
            showCover(list->picture);
        }
        album_->setText(QString::fromStdString(list->album));
        artist_->setText(QString::fromStdString(list->artist));
        genre_->setText(QString::fromStdString(list->genre));
        year_->setText(QString::fromStdString(list->year));
        std::vector<ItemListModel::Row> rows;
        rows.reserve(list->rows.size());
        for (const listfile::ListRow& row : list->rows)
            rows.push_back(ItemListModel::fromListRow(row));
        model().appendRows(std::move(rows));
        result = 1;
    } else {
        setListPath({});
        model().clear();
        clearBoxes();
    }
    endWait();
    setStatus(3, {});
    return result;
}

}  // namespace ui
