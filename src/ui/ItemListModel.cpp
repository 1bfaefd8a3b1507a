#include "ui/ItemListModel.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

#include "media/MediaFileInfo.h"

namespace ui {
namespace {

const char* const kTitles[ItemListModel::kColumns] = {"",      "Track", "Artist",   "Title",
                                                      "Album", "Genre", "Duration", "Filepath"};

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ItemListModel::ItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

QString ItemListModel::columnTitle(int column) {
    return column >= 0 && column < kColumns ? QString::fromLatin1(kTitles[column]) : QString();
}

int ItemListModel::columnWidth(int column) {
    return column == 0 ? 30 : column == 1 ? 50 : 100;
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.rowCount();
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.rowCount()) return {};
    const exporter::ItemRows::Row& r = rows_.row(index.row());
    const int column = index.column();
    if (column == 0) {
        if (role == Qt::CheckStateRole && r.tick != Tick::None)
            return r.tick == Tick::Ticked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole) return r.tick == Tick::Ticked ? "ticked" : "unticked";
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return qt(r.texts[column - 1]);
    return {};
}

bool ItemListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rows_.rowCount()) return false;
    if (index.column() == 0 && role == Qt::CheckStateRole) {
        setTick(index.row(),
                value.value<Qt::CheckState>() == Qt::Unchecked ? Tick::Unticked : Tick::Ticked);
        return true;
    }
    if (index.column() > 0 && role == Qt::EditRole) {
        setCell(index.row(), index.column(), value.toString());
        return true;
    }
    return false;
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return columnTitle(section);
    if (role == Qt::AccessibleTextRole)
        return section == 0 ? QString("Tick") : columnTitle(section);
    return {};
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ItemListModel::isUnticked(int row) const {
    return rows_.isUnticked(row);
}

std::string ItemListModel::text(int row, int column) const {
    return rows_.text(row, column);
}

ItemListModel::Row ItemListModel::row(int index) const {
    const exporter::ItemRows::Row& r = rows_.row(index);
    Row out;
    out.tick = r.tick;
    for (std::size_t c = 0; c < out.texts.size(); ++c) out.texts[c] = qt(r.texts[c]);
    return out;
}

QString ItemListModel::cell(int row, int column) const {
    return qt(rows_.cell(row, column));
}

void ItemListModel::setCell(int row, int column, const QString& text) {
    if (!rows_.setCell(row, column, text.toStdString())) return;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

void ItemListModel::setTick(int row, Tick tick) {
    if (!rows_.setTick(row, tick)) return;
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::CheckStateRole});
    emit ticksChanged();
}

int ItemListModel::appendRows(std::vector<Row> rows) {
    const int first = rowCount();
    if (rows.empty()) return first;
    std::vector<exporter::ItemRows::Row> plain;
    plain.reserve(rows.size());
    for (const Row& r : rows) {
        exporter::ItemRows::Row p;
        p.tick = r.tick;
        for (std::size_t c = 0; c < p.texts.size(); ++c) p.texts[c] = r.texts[c].toStdString();
        plain.push_back(std::move(p));
    }
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.append(std::move(plain));
    endInsertRows();
    emit ticksChanged();
    return first;
}

void ItemListModel::removeRowAt(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
    emit ticksChanged();
}

int ItemListModel::removeTicked() {
    beginResetModel();
    const int removed = rows_.removeTicked();
    endResetModel();
    emit ticksChanged();
    return removed;
}

void ItemListModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
    emit ticksChanged();
}

void ItemListModel::setColumnForAll(int column, const QString& text) {
    if (column >= kColumns || !rows_.setColumnForAll(column, text.toStdString())) return;
    emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

void ItemListModel::tickAll(bool ticked) {
    rows_.tickAll(ticked);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit ticksChanged();
}

void ItemListModel::invertTicks() {
    rows_.invertTicks();
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit ticksChanged();
}

void ItemListModel::fillFromInfo(int row, const media::MediaFileInfo& info) {
    if (!rows_.fillFromInfo(row, info)) return;
    emit dataChanged(index(row, 1), index(row, 6), {Qt::DisplayRole});
}

void ItemListModel::sortByColumn(int column, bool ascending) {
    const int count = rowCount();
    if (column < 0 || column >= kColumns || count < 2) return;
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    if (column == 0) {
        auto key = [this](int i) { return int(rows_.row(i).tick != Tick::Unticked); };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return ascending ? key(a) < key(b) : key(b) < key(a);
        });
    } else {
        // Keys once per row: comparing keys is far cheaper than comparing texts.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(order.size());
        for (int i = 0; i < count; ++i) keys.push_back(collator.sortKey(qt(rows_.cell(i, column))));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return ascending ? keys[a].compare(keys[b]) < 0 : keys[b].compare(keys[a]) < 0;
        });
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newPlace(order.size());
    for (int i = 0; i < static_cast<int>(order.size()); ++i) newPlace[order[i]] = i;
    rows_.reorder(order);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after.push_back(index(newPlace[i.row()], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

ItemListModel::Row ItemListModel::fromListRow(const exporter::listfile::ListRow& row) {
    Row r;
    r.tick = row.ticked ? Tick::Ticked : Tick::Unticked;
    for (std::size_t c = 0; c < r.texts.size(); ++c) r.texts[c] = qt(row.texts[c]);
    return r;
}

}  // namespace ui
