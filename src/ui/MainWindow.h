#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Obj.h"

class QAction;
class QLabel;
class QMenu;

namespace core {
class Settings;
}

namespace ui {

class ListPage;
class PageTabs;
class PlayerPanel;

// The program's one top-level window, "Doduraz Rezevud Lite": the tab control with the pages,
// the status bar, the menus, and the endpoint "MainWin". A 20 ms tick drives it: the first
// tick finishes start-up, every later one refreshes the status bar and the "Item" menu,
// handles at most five messages ("SET_STATUS", "SET_WAIT", "SET_ROW"), runs the pages' hooks
// and the pending-argument step. When none of these has anything left to do the timer stops,
// so that an idle window costs no wake-ups; a post to its endpoint or a page's, a change of
// the lists or the tab, and a hand-over start it again.
class MainWindow : public QMainWindow, public msg::Obj {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Doduraz Rezevud Lite";
    static constexpr int kTickMs = 20;
    static constexpr int kMessagesPerTick = 5;

    // Makes the CD page; empty while the program has none.
    using PageFactory = std::function<std::unique_ptr<ListPage>(core::Settings&)>;

    // `systemCode`: the system version code (51 read as 0); above 5 the CD page comes first.
    MainWindow(core::Settings& settings, int systemCode, PageFactory cdPage = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up pieces the program hands in: the splash to close on the first tick, the update
    // check started there, and the pending-argument step run on every regular tick.
    void adoptSplash(std::unique_ptr<QWidget> splash);
    void setUpdateCheck(std::function<void()> start) { updateCheck_ = std::move(start); }
    // The step answers whether arguments are still pending (they wait while the program is
    // busy).
    void setPendingStep(std::function<bool()> step) { pendingStep_ = std::move(step); }

    // One tick of the 20 ms timer (tests call it directly after stopTicking()).
    void tick();
    void stopTicking() {
        ticking_ = false;
        timer_.stop();
    }
    bool startupPending() const { return startupPending_; }
    // True while the timer runs; it stops when nothing is pending.
    bool awake() const { return timer_.isActive(); }
    // Starts the timer again (a no-op while it runs, and after stopTicking() or closing).
    void wake();

    // The pages in tab order.
    int pageCount() const { return static_cast<int>(pages_.size()); }
    ListPage* page(int index) const;
    ListPage* currentPage() const;
    int findPage(const std::string& name) const;
    void selectPage(int index);
    PageTabs& tabs() const { return *tabs_; }
    // The one player, shown in the "Player" tab of whichever page is looked at.
    PlayerPanel* player() const;

    // A list file by path, on the page that owns its type: 1 loaded, 0 no page takes its
    // type, -1 it cannot be opened or loaded.
    int openList(const QString& path);
    // The "Open List" dialog; shows "Error: unknown format list" / "Error while loading list".
    void openListDialog();
    // "Save List" and "Save List As.."; "Error while saving list" when the save fails.
    void saveList(bool askPath);

    // Media arrived in or left `drive`: every page hears it once start-up is over.
    void mediaChanged(bool arrived, const std::string& drive);
    // A second start asked for the window: maximised and in front.
    void bringForward();

    QString statusText(int part) const;
    void setStatusText(int part, const QString& text);
    QMenu* itemMenu() const { return itemMenu_; }
    void showAbout();

signals:
    // A page's job started, made progress, ended (see ExportDialog).
    void jobStarted();
    void jobProgress(double fraction, int filesLeft);
    void jobEnded(int converted, int failed, int total);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addPage(std::unique_ptr<ListPage> page, const QString& title);
    void firstTick();
    void regularTick();
    void handle(msg::Message& message);
    void buildMenus();
    void showHelp();
    void menuCommand(void (ListPage::*action)());

    core::Settings& settings_;
    PageTabs* tabs_;
    QPointer<PlayerPanel> player_;
    std::vector<ListPage*> pages_;
    std::array<QLabel*, 4> status_{};
    QMenu* itemMenu_ = nullptr;
    QTimer timer_;
    std::unique_ptr<QWidget> splash_;
    std::function<void()> updateCheck_;
    std::function<bool()> pendingStep_;
    bool ticking_ = true;
    bool startupPending_ = true;
    bool startupWorkPending_ = true;
};

}  // namespace ui
