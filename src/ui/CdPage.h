#pragma once

#include <QStringList>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cd/lookup/LookupConfig.h"
#include "core/MessageNames.h"
#include "ui/ListPage.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace msg {
struct Message;
}
namespace media {
struct MediaAudioCDInfo;
}

namespace ui {

class CoverViewer;

// The audio CD extractor page ("CDAudio", list type "dadizev", endpoint "TabAudioCD"). The
// drive list holds the optical drives followed by the disc images the user added; the page
// thread scans them (job 3) and reads the chosen disc with its lookups and cover (job 1), and
// reports only through messages, which the main window's tick hands to this page one at a
// time.
class CdPage : public ListPage {
    Q_OBJECT
public:
    static constexpr const char* kEndpoint = msg::endpoints::TabAudioCD;
    static constexpr const char* kNotAudio = "Not Audio CD!";
    // The disc images the user added, one path a line.
    static constexpr const char* kImagesKey = "CDAudio_DiscImages";

    explicit CdPage(core::Settings& settings, QWidget* parent = nullptr);
    ~CdPage() override;

    void initialise() override;
    std::string supportedExtensions() const override { return "*.cda;"; }
    std::string pageName() const override { return "CDAudio"; }
    std::string listType() const override { return "dadizev"; }
    std::string listFilter() const override {
        return "CD Audio List files (*.dadizev)|*.dadizev||";
    }
    bool acceptsDrops() const override { return false; }
    void mediaChanged(bool arrived, const std::string& drive) override;
    void tick() override;
    bool tickPending() const override;
    void clearBoxes() override;
    int loadListFile(const QString& path) override;
    int saveListFile(const QString& path) override;

    // "Refresh": a drive scan, refused with a beep while the program is busy.
    void refresh();
    // "Add disc image…": asks for a CUE sheet.
    void addDiscImageDialog();
    // Remembers a CUE sheet as a drive and scans again, selecting it; false (with a beep) when
    // busy or when the path names no CUE sheet.
    bool addDiscImage(const QString& cuePath);
    QStringList discImages() const;
    // The same, callable from any thread (the drive watch's).
    std::vector<std::string> imagePaths() const;
    // What a drop on the page does: its CUE sheets are added; other files are not taken.
    void dropFiles(const QStringList& paths);

    using ListPage::convertButton;  // "Extract"
    QComboBox* driveList() const { return drives_; }
    CoverViewer* cover() const { return cover_; }
    QLabel* yearLabel() const { return year_; }
    QLineEdit* albumBox() const { return album_; }
    QLineEdit* artistBox() const { return artist_; }
    QLineEdit* genreBox() const { return genre_; }
    // The disc whose information is shown; empty when none.
    const std::string& currentDiscId() const { return currentDiscId_; }
    // True while the shown picture is a disc's own cover (not the placeholder).
    bool showsCover() const { return showsCover_; }
    // The drive of the selected entry (what job 1 reads).
    std::string currentDrive() const;
    // The shown cover, as the disc's, when it is the disc's own.
    std::map<std::string, std::vector<unsigned char>> discCovers() const override;

protected:
    void readPendingInformation() override;
    void secondJob() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void handle(msg::Message& message);
    void showInfo(const media::MediaAudioCDInfo& record);
    void showCover(const std::vector<unsigned char>& bytes);
    void showPlaceholder();
    void startScan();
    void onActivated(int index);
    void selectionHandler();
    void selectDrive(const std::string& drive);
    void storeImages();
    void requestRefresh();
    std::vector<std::string> drivesToScan() const;

    QComboBox* drives_;
    CoverViewer* cover_;
    QLabel* year_;
    QLineEdit* album_;
    QLineEdit* artist_;
    QLineEdit* genre_;

    // Shared with the page thread under the lock.
    mutable std::mutex lock_;
    std::string currentDrive_;
    bool refreshRequested_ = true;
    std::vector<std::string> images_;
    std::vector<std::string> scanned_;            // the drives of the scan, in list order
    std::map<std::string, std::string> discIds_;  // drive -> disc identifier seen by the scan
    cd::LookupConfig config_;

    std::atomic<bool> closing_{false};
    int remembered_ = 0;
    std::string currentDiscId_;
    std::string wantedDrive_;  // named by "-CDAudio" or just added: selected after the scan
    bool showsCover_ = false;
    std::vector<unsigned char> coverBytes_;  // the shown cover as it came
};

}  // namespace ui
