#include "ui/explorer/Explorer.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/BusyFlag.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "ui/Beep.h"
#include "ui/FixedColours.h"
#include "ui/ListPage.h"
#include "ui/PictureButton.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/FolderListModel.h"
#include "ui/explorer/FolderTreeModel.h"
#include "ui/explorer/MountWatch.h"

namespace ui {
namespace {

// The divider between tree and list: the tree's width follows explorer::TreeWidthRule on
// every resize and drag.
class TreeSplitter : public QSplitter {
public:
    explicit TreeSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
        setHandleWidth(Explorer::kHandle);
        setChildrenCollapsible(false);
        connect(this, &QSplitter::splitterMoved, this,
                [this](int pos, int) { apply(rule_.place(pos)); });
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        if (event->size().width() > 0) apply(rule_.resize(event->size().width()));
    }

private:
    void apply(int tree) {
        if (count() < 2) return;
        const QSignalBlocker quiet(this);
        setSizes({tree, std::max(0, width() - tree - handleWidth())});
    }

    explorer::TreeWidthRule rule_;
};

// The wait cursor while a folder is listed or a path walked.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void grey(QWidget* widget) {
    fixColours(widget, QPalette::Base, kLightGrey);
}

}  // namespace

Explorer::Explorer(ListPage& page, QWidget* parent)
    : QWidget(parent), page_(page), mounts_(&FolderTreeModel::mountedVolumes) {
    setAccessibleName("Load Files");
    treeModel_ = new FolderTreeModel(this);
    listModel_ = new FolderListModel(this);

    splitter_ = new TreeSplitter(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(splitter_);

    tree_ = new QTreeView(splitter_);
    tree_->setModel(treeModel_);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setAccessibleName("Folders");
    tree_->setMinimumWidth(1);
    grey(tree_);
    splitter_->addWidget(tree_);

    auto* right = new QWidget(splitter_);
    right->setMinimumWidth(1);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    back_ = new PictureButton("Back History", "go-previous", ":/icons/back.xpm", right);
    up_ = new PictureButton("Level Up Folder", "go-up", ":/icons/up.xpm", right);
    load_ = new PictureButton("Load Selected Files/Folders To List  ", "list-add",
                              ":/icons/load.xpm", right);
    for (PictureButton* button : {back_, up_, load_}) button->setFixedSize(20, 20);
    filterBox_ = new QComboBox(right);
    filterBox_->setToolTip("Select Filters");
    filterBox_->setAccessibleName("Select Filters");
    filterBox_->setFixedHeight(20);
    filterBox_->setMinimumWidth(1);
    filterBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(back_);
    bar->addWidget(up_);
    bar->addSpacing(5);
    bar->addWidget(filterBox_, 1);
    bar->addSpacing(5);
    bar->addWidget(load_);
    column->addLayout(bar);

    list_ = new ExplorerListView(right);
    list_->setModel(listModel_);
    list_->setAccessibleName("Source Files");
    grey(list_);
    list_->header()->setStretchLastSection(false);
    list_->header()->resizeSection(0, FolderListModel::kNameWidth);
    list_->header()->resizeSection(1, FolderListModel::kSizeWidth);
    list_->header()->setSectionsClickable(false);
    column->addWidget(list_, 1);
    splitter_->addWidget(right);

    back_->setEnabled(false);
    up_->setEnabled(false);

    connect(back_, &QToolButton::clicked, this, &Explorer::back);
    connect(up_, &QToolButton::clicked, this, &Explorer::up);
    connect(load_, &QToolButton::clicked, this, &Explorer::load);
    connect(filterBox_, &QComboBox::currentIndexChanged, this, &Explorer::chooseFilter);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Explorer::onTreeCurrentChanged);
    connect(list_, &ExplorerListView::rowDoubleClicked, this, [this] { doubleClick(); });
    connect(list_, &ExplorerListView::dragStarted, this, &Explorer::beginDrag);
    connect(list_, &ExplorerListView::dragMoved, this,
            [this](const QPoint& at) { dragOver(QApplication::widgetAt(at)); });
    connect(list_, &ExplorerListView::dragEnded, this,
            [this](const QPoint& at) { endDrag(QApplication::widgetAt(at)); });
    connect(list_, &ExplorerListView::contextMenuRequested, this, [this](const QPoint& at) {
        if (refuseWhenBusy()) return;
        std::unique_ptr<QMenu> menu = buildContextMenu();
        menu->exec(at);
    });

    // A click or key that would change the tree or the filter only beeps while busy.
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);
    filterBox_->installEventFilter(this);
}

Explorer::~Explorer() = default;

bool Explorer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (core::isBusy()) {
                if (event->type() != QEvent::Wheel) beep();
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void Explorer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The folder opened while the tab was hidden had no room to be scrolled to.
    if (tree_->currentIndex().isValid())
        tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void Explorer::start(const QString& startFolder, const std::string& filterText,
                     std::vector<QString> roots) {
    followsMounts_ = roots.empty();
    if (followsMounts_) {
        treeModel_->setRoots(FolderTreeModel::systemRoots(mounts_()));
        if (!mountWatch_) {
            mountWatch_ = new MountWatch(this);
            connect(mountWatch_, &MountWatch::changed, this, &Explorer::mountsChanged);
        }
    } else {
        std::vector<FolderTreeModel::Root> given;
        const QIcon icon = PictureButton::themedIcon("drive-harddisk", ":/icons/folder.xpm");
        for (const QString& path : roots) given.push_back({path, path, icon});
        treeModel_->setRoots(std::move(given));
    }
    history_ = {};
    filters_ = ExplorerFilters::parse(filterText);
    {
        const QSignalBlocker quiet(filterBox_);
        filterBox_->clear();
        filterBox_->addItems(filters_.descriptions());
        filterBox_->setCurrentIndex(0);
    }
    if (!startFolder.isEmpty())
        showPath(startFolder);
    else if (treeModel_->rowCount() > 0)
        selectTreeItem(treeModel_->index(0, 0));
}

void Explorer::mountsChanged() {
    if (!followsMounts_) return;
    treeModel_->updateRoots(FolderTreeModel::systemRoots(mounts_()));
    // A folder shown from a volume that went gives way to the item the tree moves to (listed
    // as any selection change is), or to the first root when it keeps none.
    if (!tree_->currentIndex().isValid() && treeModel_->rowCount() > 0)
        selectTreeItem(treeModel_->index(0, 0));
    updateButtons();
}

QString Explorer::currentFolder() const {
    return treeModel_->pathOf(tree_->currentIndex());
}

void Explorer::selectTreeItem(const QModelIndex& index) {
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void Explorer::showPath(const QString& path) {
    const WaitCursor wait;
    const FolderTreeModel::Walk walk = treeModel_->walk(path);
    for (const QModelIndex& item : walk.items) tree_->expand(item);
    if (walk.complete) selectTreeItem(walk.items.back());
}

void Explorer::onTreeCurrentChanged() {
    loadFolder(currentFolder());
}

void Explorer::loadFolder(const QString& path) {
    history_.add(filterBox_->currentIndex(), path);
    updateButtons();
    const WaitCursor wait;
    listModel_->load(path, filters_, filterBox_->currentIndex());
}

void Explorer::updateButtons() {
    up_->setEnabled(tree_->currentIndex().parent().isValid());
    back_->setEnabled(history_.canGoBack());
}

void Explorer::back() {
    if (refuseWhenBusy()) return;
    const std::optional<ExplorerHistory::Entry> entry = history_.back();
    if (!entry) {
        beep();
        return;
    }
    if (entry->filterIndex != -1) {
        const QSignalBlocker quiet(filterBox_);
        filterBox_->setCurrentIndex(entry->filterIndex);
    }
    if (entry->path == currentFolder()) {
        loadFolder(entry->path);
    } else {
        tree_->setFocus();
        showPath(entry->path);
    }
    // A path that is gone leaves the view as it was; the buttons follow the shorter history.
    updateButtons();
}

void Explorer::up() {
    if (refuseWhenBusy()) return;
    tree_->setFocus();
    const QModelIndex parent = tree_->currentIndex().parent();
    if (!parent.isValid()) {
        beep();
        return;
    }
    selectTreeItem(parent);
    tree_->expand(parent);
}

void Explorer::chooseFilter(int) {
    if (refuseWhenBusy()) {
        // The list still shows the previous filter's files; so does the box again.
        const QSignalBlocker quiet(filterBox_);
        filterBox_->setCurrentIndex(history_.newest() ? history_.newest()->filterIndex : 0);
        return;
    }
    loadFolder(currentFolder());
}

QStringList Explorer::selectedNames() const {
    QStringList names;
    const QItemSelectionModel* selection = list_->selectionModel();
    for (int row = 0; row < listModel_->rowCount(); ++row)
        if (selection->isRowSelected(row, {})) names << listModel_->row(row).name;
    return names;
}

void Explorer::load() {
    if (refuseWhenBusy()) return;
    const QStringList names = selectedNames();
    if (names.isEmpty()) {
        core::prompt().message("Select items first", core::Settings::programName(),
                               core::UserPrompt::Icon::Information);
        return;
    }
    loadToList(names);
}

void Explorer::loadToList(const QStringList& names) {
    if (core::isBusy()) {
        beep();
        return;
    }
    const QString folder = currentFolder();
    if (folder.isEmpty() || names.isEmpty()) return;
    page_.setPageSetting("_LoadPath", folder);
    page_.addPaths(names, folder);
}

void Explorer::doubleClick() {
    if (refuseWhenBusy()) return;
    const QModelIndex mark = list_->currentIndex();
    const QString name = mark.isValid() ? listModel_->row(mark.row()).name : QString();
    tree_->setFocus();
    const QModelIndex folder = tree_->currentIndex();
    if (folder.isValid() && !name.isEmpty()) {
        tree_->expand(folder);
        const QModelIndex child = treeModel_->childNamed(folder, name);
        if (child.isValid()) {
            selectTreeItem(child);
            return;
        }
    }
    const QStringList names = selectedNames();
    if (!names.isEmpty()) loadToList(names);
}

bool Explorer::isPageList(QWidget* widget) const {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w == &page_.list()) return true;
    return false;
}

void Explorer::beginDrag() {
    if (refuseWhenBusy()) {
        list_->cancelDrag();
        return;
    }
    dragged_ = selectedNames();
    if (dragged_.isEmpty()) {
        list_->cancelDrag();
        return;
    }
    list_->grabMouse();
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    dragOver(list_);
}

void Explorer::dragOver(QWidget* under) {
    if (!dragging()) return;
    bool overList = false;
    for (QWidget* w = under; w; w = w->parentWidget())
        if (w == list_) overList = true;
    Qt::CursorShape shape = Qt::ForbiddenCursor;
    if (overList)
        shape = Qt::ClosedHandCursor;
    else if (isPageList(under))
        shape = Qt::DragCopyCursor;
    QGuiApplication::changeOverrideCursor(shape);
}

void Explorer::endDrag(QWidget* under) {
    if (!dragging()) return;
    list_->releaseMouse();
    QGuiApplication::restoreOverrideCursor();
    const QStringList names = std::exchange(dragged_, {});
    if (isPageList(under))
        loadToList(names);
    else
        beep();
}

std::unique_ptr<QMenu> Explorer::buildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setAccessibleName("Explorer menu");
    QAction* loadAction = menu->addAction("Load To List ");
    loadAction->setEnabled(!selectedNames().isEmpty());
    connect(loadAction, &QAction::triggered, this, &Explorer::load);
    menu->setDefaultAction(loadAction);
    QAction* backAction = menu->addAction("Back History");
    backAction->setEnabled(history_.canGoBack());
    connect(backAction, &QAction::triggered, this, &Explorer::back);
    QAction* upAction = menu->addAction("Level Up Folder");
    upAction->setEnabled(tree_->currentIndex().parent().isValid());
    connect(upAction, &QAction::triggered, this, &Explorer::up);
    return menu;
}

}  // namespace ui
