#include "export/ItemRows.h"

#include "media/MediaFileInfo.h"

namespace exporter {
namespace {

constexpr int kColumns = static_cast<int>(listfile::kTextColumns);
const std::string kNone;

}  // namespace

bool ItemRows::isUnticked(int row) const {
    return rows_.at(row).tick == Tick::Unticked;
}

std::string ItemRows::text(int row, int column) const {
    if (column < 1 || column > kColumns) return {};
    return rows_.at(row).texts[column - 1];
}

const std::string& ItemRows::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 1 || column > kColumns) return kNone;
    return rows_[row].texts[column - 1];
}

bool ItemRows::setCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= rowCount() || column < 1 || column > kColumns) return false;
    std::string& slot = rows_[row].texts[column - 1];
    if (slot == text) return false;
    if (column == kColumns) {
        if (auto it = paths_.find(slot); it != paths_.end() && --it->second <= 0) paths_.erase(it);
        ++paths_[text];
    }
    slot = text;
    return true;
}

bool ItemRows::setTick(int row, Tick tick) {
    if (row < 0 || row >= rowCount()) return false;
    Tick& slot = rows_[row].tick;
    if (slot == tick) return false;
    tickedCount_ += int(counts(tick)) - int(counts(slot));
    slot = tick;
    return true;
}

void ItemRows::append(std::vector<Row> rows) {
    rows_.reserve(rows_.size() + rows.size());
    for (Row& r : rows) {
        tickedCount_ += int(counts(r.tick));
        ++paths_[r.texts[kColumns - 1]];
        rows_.push_back(std::move(r));
    }
}

void ItemRows::removeAt(int row) {
    if (row < 0 || row >= rowCount()) return;
    const Row& r = rows_[row];
    tickedCount_ -= int(counts(r.tick));
    if (auto it = paths_.find(r.texts[kColumns - 1]); it != paths_.end() && --it->second <= 0) {
        paths_.erase(it);
    }
    rows_.erase(rows_.begin() + row);
}

int ItemRows::removeTicked() {
    const int before = rowCount();
    std::erase_if(rows_, [](const Row& r) { return counts(r.tick); });
    rebuildIndex();
    return before - rowCount();
}

void ItemRows::clear() {
    rows_.clear();
    rebuildIndex();
}

void ItemRows::rebuildIndex() {
    paths_.clear();
    tickedCount_ = 0;
    for (const Row& r : rows_) {
        ++paths_[r.texts[kColumns - 1]];
        tickedCount_ += int(counts(r.tick));
    }
}

int ItemRows::nextTicked(int row) const {
    if (row < 0) return -1;
    for (int i = row + 1; i < rowCount(); ++i)
        if (counts(rows_[i].tick)) return i;
    return -1;
}

int ItemRows::previousTicked(int row) const {
    if (row <= 0 || row >= rowCount()) return -1;
    for (int i = row - 1; i >= 0; --i)
        if (counts(rows_[i].tick)) return i;
    return -1;
}

bool ItemRows::setColumnForAll(int column, const std::string& text) {
    if (column < 1 || column > kColumns || rows_.empty()) return false;
    for (Row& r : rows_) r.texts[column - 1] = text;
    if (column == kColumns) rebuildIndex();
    return true;
}

void ItemRows::tickAll(bool ticked) {
    for (Row& r : rows_) r.tick = ticked ? Tick::Ticked : Tick::Unticked;
    tickedCount_ = ticked ? rowCount() : 0;
}

void ItemRows::invertTicks() {
    for (Row& r : rows_) r.tick = r.tick == Tick::Unticked ? Tick::Ticked : Tick::Unticked;
    rebuildIndex();
}

bool ItemRows::fillFromInfo(int row, const media::MediaFileInfo& info) {
    if (row < 0 || row >= rowCount()) return false;
    auto& t = rows_[row].texts;
    t[2] = info.title;
    t[3] = info.album;
    t[1] = info.artist;
    t[5] = info.duration;
    t[4] = info.genre;
    t[0] = info.track;
    return true;
}

void ItemRows::reorder(const std::vector<int>& order) {
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int i : order) sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
}

std::vector<listfile::ListRow> ItemRows::listRows() const {
    std::vector<listfile::ListRow> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_) {
        // A row without state is written as "1".
        out.push_back({r.tick != Tick::Unticked, r.texts});
    }
    return out;
}

ItemRows::Row ItemRows::fromListRow(const listfile::ListRow& row) {
    return {row.ticked ? Tick::Ticked : Tick::Unticked, row.texts};
}

}  // namespace exporter
