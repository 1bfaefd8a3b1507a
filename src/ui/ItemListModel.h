#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "export/ItemRows.h"
#include "export/ListFile.h"
#include "export/RowSource.h"

namespace media {
struct MediaFileInfo;
}

namespace ui {

// The rows of a list page as the window shows them: the widget-free list of rows
// (exporter::ItemRows, a check state and seven texts each, column 7 "Filepath" its identity)
// behind a table model. It is also the job's row source.
class ItemListModel : public QAbstractTableModel, public exporter::RowSource {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    using Tick = exporter::ItemRows::Tick;  // None: a row without check state

    struct Row {
        Tick tick = Tick::Ticked;
        std::array<QString, 7> texts;  // columns 1 to 7
    };

    explicit ItemListModel(QObject* parent = nullptr);

    // Column titles and initial widths.
    static QString columnTitle(int column);
    static int columnWidth(int column);

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // exporter::RowSource
    int rowCount() const override { return rows_.rowCount(); }
    bool isUnticked(int row) const override;
    std::string text(int row, int column) const override;

    Row row(int index) const;
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    void setTick(int row, Tick tick);
    Tick tick(int row) const { return rows_.row(row).tick; }

    // True when some row has `path` in column 7 (exact comparison).
    bool contains(const QString& path) const { return rows_.contains(path.toStdString()); }
    // Appends rows at the end in one step; returns the index of the first.
    int appendRows(std::vector<Row> rows);
    void removeRowAt(int row);
    // Removes every row that is not unticked (ticked rows and rows without check state).
    int removeTicked();
    void clear();

    // Rows whose check state is not unticked (rows without check state count).
    int tickedCount() const { return rows_.tickedCount(); }
    // The first ticked row after `row`, or -1 (also for a negative or the last row).
    int nextTicked(int row) const { return rows_.nextTicked(row); }
    // The nearest ticked row before `row`, or -1 (also for 0 or less, or not below the count).
    int previousTicked(int row) const { return rows_.previousTicked(row); }

    // Writes `text` into `column` of every row.
    void setColumnForAll(int column, const QString& text);

    void tickAll(bool ticked);
    // Ticks every unticked row and unticks every other row.
    void invertTicks();

    // Fills a row's texts from tags read by the page thread: 3 title, 4 album, 2 artist,
    // 6 duration, 5 genre, 1 track.
    void fillFromInfo(int row, const media::MediaFileInfo& info);

    // Sorts by one column: column 0 by tick (ticked and rows without state after unticked),
    // others by the locale's case-sensitive comparison; descending reverses. Rows of equal
    // keys keep their order.
    void sortByColumn(int column, bool ascending);

    // The rows as a list file holds them, and back (a row of the file is ticked unless "0").
    std::vector<exporter::listfile::ListRow> listRows() const { return rows_.listRows(); }
    static Row fromListRow(const exporter::listfile::ListRow& row);

    // The rows without the window.
    const exporter::ItemRows& rows() const { return rows_; }

signals:
    // The rows' ticks changed in a way the counters should show.
    void ticksChanged();

private:
    exporter::ItemRows rows_;
};

}  // namespace ui
