#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <optional>

namespace ui {

// The folders the explorer has shown, newest at the back, each with the filter entry that was
// selected when it was listed. Back takes the entry before the one shown now.
class ExplorerHistory {
public:
    // Past this many visits the oldest goes before the next is added, so 301 are kept.
    static constexpr std::size_t kLimit = 300;

    struct Entry {
        int filterIndex = -1;
        QString path;
        bool operator==(const Entry&) const = default;
    };

    // Appends a visit; when more than kLimit are held, the oldest visit goes first.
    void add(int filterIndex, const QString& path);
    // Removes the newest visit and the one before it and returns the latter; nothing (and no
    // change) with fewer than two visits. Showing it adds it again.
    std::optional<Entry> back();

    bool canGoBack() const { return entries_.size() > 1; }
    std::size_t size() const { return entries_.size(); }
    const Entry* newest() const { return entries_.empty() ? nullptr : &entries_.back(); }
    const std::deque<Entry>& entries() const { return entries_; }

private:
    std::deque<Entry> entries_;
};

}  // namespace ui
