#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export/ListFile.h"

namespace exporter {

// The rows a job converts, as the list shows them. Columns: 1 "Track", 2 "Artist", 3 "Title",
// 4 "Album", 5 "Genre", 6 "Duration", 7 "Filepath".
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    // True only for a row whose check box is cleared; rows without a check state are taken.
    virtual bool isUnticked(int row) const = 0;
    virtual std::string text(int row, int column) const = 0;
};

// Rows held in memory (the command line, list files, tests).
class RowList : public RowSource {
public:
    RowList() = default;
    explicit RowList(std::vector<listfile::ListRow> rows) : rows_(std::move(rows)) {}

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    bool isUnticked(int row) const override { return !rows_.at(row).ticked; }
    std::string text(int row, int column) const override {
        if (column < 1 || column > static_cast<int>(listfile::kTextColumns)) return {};
        return rows_.at(row).texts[column - 1];
    }

    std::vector<listfile::ListRow>& rows() { return rows_; }
    const std::vector<listfile::ListRow>& rows() const { return rows_; }

private:
    std::vector<listfile::ListRow> rows_;
};

// One queued conversion: the texts of one row, and for a disc's track the disc's cover.
struct JobItem {
    std::string track;
    std::string artist;
    std::string title;
    std::string album;
    std::string genre;
    std::string duration;
    std::string path;
    std::shared_ptr<const std::vector<unsigned char>> cover;
};

}  // namespace exporter
