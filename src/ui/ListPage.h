#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Obj.h"
#include "ui/ItemListView.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace core {
class Settings;
}
namespace media {
struct MediaFileInfo;
}

namespace ui {

class ItemListModel;
class PlayerContainer;
class ProportionalSplitter;

// One tab of the main window holding a list of media items: the shared base of the converter
// page and the CD page. It owns the list, the inner tabs, the output folder and the page
// thread, which reads the tags of new rows off the user-interface thread and reports each row
// to the main window with "SET_ROW".
class ListPage : public QWidget {
    Q_OBJECT
public:
    // Writes a status bar part (3 is the free text).
    using StatusSink = std::function<void(int part, const QString& text)>;

    ListPage(core::Settings& settings, QWidget* parent = nullptr);
    // Stops the page thread after the file it is reading.
    ~ListPage() override;

    // The page's operations, as each kind of page defines them.
    virtual void initialise();
    virtual std::string supportedExtensions() const { return "*.*;"; }
    virtual std::string fileFilter() const;
    virtual std::string pageName() const { return "general"; }
    virtual std::string listType() const { return "viruv"; }
    virtual std::string listFilter() const;
    virtual bool recognisesListType(const std::string& header) const;
    virtual bool acceptsDrops() const { return true; }
    virtual void mediaChanged(bool arrived, const std::string& drive);
    virtual void tick() {}
    // True while the page's hook has work for the next ticks (the main window sleeps when no
    // page has).
    virtual bool tickPending() const { return endpoint_.pending(); }
    // How the page (and any thread posting to its endpoint) wakes the main window's timer.
    void setWakeHook(std::function<void()> hook) {
        endpoint_.setWakeHook(hook);
        wake_ = std::move(hook);
    }
    // The covers of the discs whose tracks the page lists, by drive, for the files a job
    // extracts from them.
    virtual std::map<std::string, std::vector<unsigned char>> discCovers() const { return {}; }
    virtual void clearBoxes() {}
    virtual int loadListFile(const QString& path);
    virtual int saveListFile(const QString& path);

    // Set by the main window when the page is added.
    void setPageIndex(int index) { pageIndex_ = index; }
    int pageIndex() const { return pageIndex_; }
    void setStatusSink(StatusSink sink) { status_ = std::move(sink); }
    // The page's own endpoint ("COMMAND_LINE", "END_CONVERSION"); unnamed on this page.
    msg::Obj& endpoint() { return endpoint_; }

    ItemListModel& model() { return *model_; }
    // ">>" beside a box: its text into `column` of every row, in wait mode.
    void applyToAll(QLineEdit* box, int column);
    ItemListView& list() { return *view_; }
    QTabWidget& innerTabs() { return *innerTabs_; }
    // The inner "Player" tab, where the one player panel shows while it is current.
    PlayerContainer& playerContainer() { return *playerContainer_; }
    const QString& listPath() const { return listPath_; }
    void setListPath(const QString& path) { listPath_ = path; }
    QString outputFolder() const;
    void setOutputFolder(const QString& folder);

    // Adds names (joined to `folder` when it is not empty) in wait mode, then starts the page
    // thread's job 1, which ends the wait when the tags are read.
    void addPaths(const QStringList& names, const QString& folder = {});
    // Adds one path as a drop would (folders walked, extension test, duplicates beep); true
    // when at least one row was added. The caller starts the page thread.
    bool addPath(const QString& path);
    // Tags read for `row` ("SET_ROW"); the record's further path is added first.
    void fillRow(int row, const media::MediaFileInfo& info);

    // The actions of the page's buttons and the main window's menu. Each checks the busy flag.
    void clearList();
    void selectAll();
    void deselectAll();
    void invertSelection();
    void removeSelected();
    void editItem();
    void selectDirectory();
    void convert();
    void play();
    void pause();
    void stop();
    // The "Save List" dialog: 1 saved, 0 cancelled, -1 failed or busy.
    int saveListDialog();
    // "Save List": to the list path when there is one, otherwise the dialog.
    int saveList();

    // The setting PAGE + suffix ("_SavePath", "_LoadPath", "_SaveListPath", "_LoadListPath").
    QString pageSetting(const char* suffix) const;
    void setPageSetting(const char* suffix, const QString& value);

    // The settings store the page keeps its folders in.
    core::Settings& settings() { return settings_; }

    // True while the page thread runs a job.
    bool threadBusy() const { return threadRunning_.load(); }

signals:
    // Play the given row; pause or stop the player.
    void playRequested(int row);
    void pauseRequested();
    void stopRequested();
    // The page's job dialog started a job, made progress, ended it.
    void jobStarted();
    void jobProgress(double fraction, int filesLeft);
    void jobEnded(int converted, int failed, int total);

protected:
    // The page thread's jobs: 1 reads the information of pending rows, 3 is the page's own.
    void startJob(int job);
    virtual void readPendingInformation();
    virtual void secondJob() {}
    // Ends the page thread after its current file; every kind of page calls it in its
    // destructor, before the jobs it overrides are gone.
    void stopThread();
    // The list types a list file of this page may carry.
    virtual std::vector<std::string> acceptedListTypes() const { return {listType()}; }

    void setStatus(int part, const QString& text);
    // Asks the main window for ticks (the page has work for its hook).
    void wakeOwner() {
        if (wake_) wake_();
    }

    // Layout pieces for the kinds of page: the left panel's column and the top button row.
    QVBoxLayout* leftPanel() { return leftPanel_; }
    QHBoxLayout* topRow() { return topRow_; }
    QWidget* addPictureButton(const QString& tip, const QString& themeIcon, const QString& fallback,
                              void (ListPage::*action)());
    // The caption over the output folder and the Convert button, for pages that name them
    // otherwise.
    QLabel* outputLabel() { return outputLabel_; }
    QPushButton* convertButton() { return convertButton_; }
    // Drops the rows still queued for job 1, for pages whose job 1 reads something else.
    void forgetPending();
    // A text box with its caption and the ">>" button that writes the box into `column` of
    // every row; the page places the three.
    struct UpdateBox {
        QLabel* label;
        QLineEdit* edit;
        QPushButton* button;
    };
    UpdateBox makeUpdateBox(const QString& title, int column);

private:
    void clearRows();
    void runThread();
    void onDropped(const QStringList& paths);
    void onListCommand(ItemListView::Command command);

    core::Settings& settings_;
    msg::Obj endpoint_;
    std::atomic<int> pageIndex_{0};
    QString listPath_;
    StatusSink status_;
    std::function<void()> wake_;

    ItemListModel* model_;
    ItemListView* view_;
    QTabWidget* innerTabs_;
    PlayerContainer* playerContainer_;
    ProportionalSplitter* splitter_;
    QLineEdit* outputField_;
    QLabel* outputLabel_;
    QPushButton* convertButton_;
    QVBoxLayout* leftPanel_;
    QHBoxLayout* topRow_;

    // The pending-information queue and the page thread; the page lock guards the queue and
    // the job request.
    std::mutex pageLock_;
    std::deque<std::pair<int, std::string>> pending_;
    int requestedJob_ = 0;
    std::thread thread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> quitting_{false};
    std::atomic<int> jobCode_{0};
};

}  // namespace ui
