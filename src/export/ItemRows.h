#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/ListFile.h"
#include "export/RowSource.h"

namespace media {
struct MediaFileInfo;
}

namespace exporter {

// The rows of a list, without a window: each a check state and the texts of columns 1 to 7
// ("Track" … "Filepath"). Column 7 is a row's identity, indexed so that duplicate checks stay
// instant with many rows. The list page's model shows one; the command line gathers its rows in
// one; a job reads it as its row source.
class ItemRows : public RowSource {
public:
    enum class Tick { Unticked, Ticked, None };  // None: a row without check state

    struct Row {
        Tick tick = Tick::Ticked;
        std::array<std::string, listfile::kTextColumns> texts;  // columns 1 to 7
    };

    // RowSource
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    bool isUnticked(int row) const override;
    std::string text(int row, int column) const override;

    const Row& row(int index) const { return rows_.at(index); }
    // Column `column` (1 … 7) of `row`; empty outside the list.
    const std::string& cell(int row, int column) const;
    // False when the cell is outside the list or already holds `text`.
    bool setCell(int row, int column, const std::string& text);
    // False when the row is outside the list or already has `tick`.
    bool setTick(int row, Tick tick);

    // True when some row has `path` in column 7 (exact comparison).
    bool contains(const std::string& path) const { return paths_.count(path) != 0; }
    void append(std::vector<Row> rows);
    void removeAt(int row);
    // Removes every row that is not unticked (ticked rows and rows without check state); how
    // many went.
    int removeTicked();
    void clear();

    // Rows whose check state is not unticked (rows without check state count).
    int tickedCount() const { return tickedCount_; }
    // The first ticked row after `row`, or -1 (also for a negative or the last row).
    int nextTicked(int row) const;
    // The nearest ticked row before `row`, or -1 (also for 0 or less, or not below the count).
    int previousTicked(int row) const;

    // Writes `text` into `column` of every row; false when nothing could change.
    bool setColumnForAll(int column, const std::string& text);
    void tickAll(bool ticked);
    // Ticks every unticked row and unticks every other row.
    void invertTicks();
    // A row's texts from tags read for it: 3 title, 4 album, 2 artist, 6 duration, 5 genre,
    // 1 track. False outside the list.
    bool fillFromInfo(int row, const media::MediaFileInfo& info);
    // Puts the rows in `order`, a permutation of their indices: row i becomes order[i].
    void reorder(const std::vector<int>& order);

    // The rows as a list file holds them, and back (a row of the file is ticked unless "0").
    std::vector<listfile::ListRow> listRows() const;
    static Row fromListRow(const listfile::ListRow& row);

private:
    static bool counts(Tick tick) { return tick != Tick::Unticked; }
    void rebuildIndex();

    std::vector<Row> rows_;
    std::unordered_map<std::string, int> paths_;  // path -> number of rows holding it
    int tickedCount_ = 0;
};

}  // namespace exporter
