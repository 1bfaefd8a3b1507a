#include "ui/explorer/ExplorerHistory.h"

namespace ui {

void ExplorerHistory::add(int filterIndex, const QString& path) {
    if (entries_.size() > kLimit) entries_.pop_front();
    entries_.push_back({filterIndex, path});
}

std::optional<ExplorerHistory::Entry> ExplorerHistory::back() {
    if (entries_.size() < 2) return std::nullopt;
    entries_.pop_back();
    Entry previous = std::move(entries_.back());
    entries_.pop_back();
    return previous;
}

}  // namespace ui
