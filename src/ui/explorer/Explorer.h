#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/explorer/ExplorerFilters.h"
#include "ui/explorer/ExplorerHistory.h"
#include "ui/explorer/ExplorerPaths.h"

class QComboBox;
class QMenu;
class QSplitter;
class QTreeView;

namespace ui {

class ExplorerListView;
class FolderListModel;
class FolderTreeModel;
class ListPage;
class MountWatch;
class PictureButton;

// The converter page's "Load Files" tab: the folder tree on the left, the chosen folder's
// content on the right with the filter list, Back, Up and Load; files and folders go to the
// page's list by Load, a double-click, the context menu or a drag onto the list. Every command
// beeps and does nothing while the program starts up or is busy.
class Explorer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandle = 7;

    Explorer(ListPage& page, QWidget* parent = nullptr);
    ~Explorer() override;

    // Fills the tree with `roots` (the system's when empty) and the filter list from
    // `filterText`, then opens `startFolder`, or the first root when it is empty. The system's
    // roots then follow the volumes mounted and unmounted while the program runs.
    void start(const QString& startFolder, const std::string& filterText,
               std::vector<QString> roots = {});

    // Where the mounted volumes come from (the system's mount table unless replaced).
    using MountList = std::function<std::vector<QString>()>;
    void setMountList(MountList mounts) { mounts_ = std::move(mounts); }
    // A volume was mounted or unmounted: the system's roots are read again.
    void mountsChanged();

    // Navigates the tree to `path`, expanding the folders on the way; selects (and lists) the
    // last one only when the whole path exists.
    void showPath(const QString& path);
    // Lists `path` into the file list with the selected filter and records the visit.
    void loadFolder(const QString& path);
    // The folder of the selected tree item ("" when none).
    QString currentFolder() const;

    // The commands.
    void back();
    void up();
    void load();  // the Load button: the selection, or "Select items first"
    void doubleClick();
    void chooseFilter(int index);
    // The names of the selected rows, in list order.
    QStringList selectedNames() const;
    // Stores the folder as the page's "_LoadPath" and hands the names to the page's list.
    void loadToList(const QStringList& names);

    // Drag and drop from the file list: the drop loads only onto the page's list.
    void beginDrag();
    void dragOver(QWidget* underPointer);
    void endDrag(QWidget* underPointer);
    bool dragging() const { return !dragged_.isEmpty(); }

    // "Load To List " (default), "Back History", "Level Up Folder", greyed by the rules.
    std::unique_ptr<QMenu> buildContextMenu();

    QTreeView& tree() { return *tree_; }
    ExplorerListView& list() { return *list_; }
    QComboBox& filterBox() { return *filterBox_; }
    PictureButton& backButton() { return *back_; }
    PictureButton& upButton() { return *up_; }
    PictureButton& loadButton() { return *load_; }
    FolderTreeModel& treeModel() { return *treeModel_; }
    FolderListModel& listModel() { return *listModel_; }
    const ExplorerHistory& history() const { return history_; }
    const ExplorerFilters& filters() const { return filters_; }
    QSplitter& splitter() { return *splitter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onTreeCurrentChanged();
    void updateButtons();
    void selectTreeItem(const QModelIndex& index);
    bool isPageList(QWidget* widget) const;

    ListPage& page_;
    FolderTreeModel* treeModel_;
    FolderListModel* listModel_;
    QTreeView* tree_;
    ExplorerListView* list_;
    QComboBox* filterBox_;
    PictureButton* back_;
    PictureButton* up_;
    PictureButton* load_;
    QSplitter* splitter_;

    MountList mounts_;
    MountWatch* mountWatch_ = nullptr;
    bool followsMounts_ = false;

    ExplorerFilters filters_;
    ExplorerHistory history_;
    QStringList dragged_;
};

}  // namespace ui
