#include "ui/ItemListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QUrl>

#include "core/BusyFlag.h"
#include "ui/Beep.h"
#include "ui/FixedColours.h"
#include "ui/ItemListModel.h"
#include "ui/WaitMode.h"

namespace ui {
namespace {

// Check boxes obey the busy rule: a click or the space bar on one only beeps while busy.
class TickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (index.column() == 0 && core::isBusy()) {
            const bool toggles = event->type() == QEvent::MouseButtonRelease ||
                                 (event->type() == QEvent::KeyPress &&
                                  (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Select));
            if (toggles) {
                beep();
                return true;
            }
            if (event->type() == QEvent::MouseButtonDblClick) return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
};

}  // namespace

ItemListView::ItemListView(ItemListModel* model, QWidget* parent)
    : QTableView(parent), model_(model) {
    setModel(model);
    setItemDelegate(new TickDelegate(this));
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAccessibleName("File list");

    fixColours(this, QPalette::Base, kLightGrey);

    // Uniform rows keep ten thousand of them cheap to lay out and scroll.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    for (int c = 0; c < ItemListModel::kColumns; ++c)
        header->resizeSection(c, ItemListModel::columnWidth(c));
    connect(header, &QHeaderView::sectionClicked, this, &ItemListView::clickColumn);

    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

void ItemListView::setAcceptsFiles(bool accepts) {
    acceptsFiles_ = accepts;
    setAcceptDrops(accepts);
    viewport()->setAcceptDrops(accepts);
}

int ItemListView::firstHighlightedRow() const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (first < 0 || index.row() < first) first = index.row();
    return first < model_->rowCount() ? first : -1;
}

void ItemListView::showSortArrow() {
    QHeaderView* header = horizontalHeader();
    if (sortedColumn_ < 0) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortedColumn_,
                             ascending_[sortedColumn_] ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ItemListView::clickColumn(int column) {
    if (column < 0 || column >= ItemListModel::kColumns) return;
    if (refuseWhenBusy()) {
        showSortArrow();  // the header may have moved its arrow on its own
        return;
    }
    beginWait();
    ascending_[column] = !ascending_[column];
    sortedColumn_ = column;
    model_->sortByColumn(column, ascending_[column]);
    showSortArrow();
    endWait();
}

std::unique_ptr<QMenu> ItemListView::buildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setAccessibleName("List menu");
    const bool empty = model_->rowCount() == 0;
    const bool highlighted = firstHighlightedRow() >= 0;
    auto add = [&](const QString& text, bool enabled, auto handler) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QAction* edit =
        add("Edit", !empty && highlighted, [this] { emit commandRequested(Command::Edit); });
    menu->setDefaultAction(edit);
    add("Play", !empty, [this] { emit commandRequested(Command::Play); });
    add("Pause", !empty, [this] { emit commandRequested(Command::Pause); });
    add("Stop", !empty, [this] { emit commandRequested(Command::Stop); });
    add("Remove  File", !empty && highlighted, [this] {
        const int row = firstHighlightedRow();
        if (row >= 0) model_->removeRowAt(row);
    });
    return menu;
}

void ItemListView::contextMenuEvent(QContextMenuEvent* event) {
    if (refuseWhenBusy()) return;
    std::unique_ptr<QMenu> menu = buildContextMenu();
    menu->exec(event->globalPos());
}

void ItemListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QTableView::mouseDoubleClickEvent(event);
    if (refuseWhenBusy()) return;
    emit commandRequested(Command::Edit);
}

void ItemListView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsFiles_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ItemListView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsFiles_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ItemListView::dropEvent(QDropEvent* event) {
    if (!acceptsFiles_ || !event->mimeData()->hasUrls()) return event->ignore();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    dropPaths(paths);
}

void ItemListView::dropPaths(const QStringList& paths) {
    if (refuseWhenBusy()) return;
    if (!paths.isEmpty()) emit pathsDropped(paths);
}

}  // namespace ui
