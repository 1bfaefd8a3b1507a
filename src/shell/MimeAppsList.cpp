#include "shell/MimeAppsList.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

namespace shell {
namespace {

bool isHeader(const std::string& line) {
    return !line.empty() && line.front() == '[' && line.back() == ']';
}

std::string trimmed(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string> keyOf(const std::string& line) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || isHeader(line) || trimmed(line).rfind('#', 0) == 0)
        return std::nullopt;
    return trimmed(line.substr(0, eq));
}

std::vector<std::string> split(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        if (end > start) items.push_back(trimmed(value.substr(start, end - start)));
        start = end + 1;
    }
    return items;
}

// Removes `id` from a list value with the separator that joined it, so that what an add
// wrote comes out again exactly.
std::string withoutItem(const std::string& value, const std::string& id) {
    std::size_t pos = 0;
    while ((pos = value.find(id, pos)) != std::string::npos) {
        const std::size_t end = pos + id.size();
        const bool startsItem = pos == 0 || value[pos - 1] == ';';
        const bool endsItem = end == value.size() || value[end] == ';';
        if (startsItem && endsItem) {
            if (end < value.size()) return value.substr(0, pos) + value.substr(end + 1);
            if (pos > 0) return value.substr(0, pos - 1);
            return {};
        }
        pos = end;
    }
    return value;
}

// [first, last) line range of a group's body, or nullopt when the group is absent.
std::optional<std::pair<std::size_t, std::size_t>> groupRange(const std::vector<std::string>& lines,
                                                              const std::string& group) {
    const std::string header = "[" + group + "]";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) != header) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !isHeader(trimmed(lines[end]))) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

}  // namespace

bool MimeAppsList::load(const std::filesystem::path& file) {
    file_ = file;
    text_.clear();
    QFile in(QString::fromStdString(file.string()));
    if (!in.exists()) return true;
    if (!in.open(QIODevice::ReadOnly)) return false;
    text_ = in.readAll().toStdString();
    return true;
}

bool MimeAppsList::save() const {
    const QString name = QString::fromStdString(file_.string());
    if (text_.empty()) return !QFile::exists(name) || QFile::remove(name);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(text_.data(), static_cast<qint64>(text_.size()));
    return out.commit();
}

std::vector<std::string> MimeAppsList::lines() const {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text_.size()) {
        auto end = text_.find('\n', start);
        if (end == std::string::npos) end = text_.size();
        out.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void MimeAppsList::setLines(const std::vector<std::string>& lines) {
    text_.clear();
    for (const auto& line : lines) text_ += line + "\n";
}

std::vector<std::string> MimeAppsList::list(const std::string& group,
                                            const std::string& type) const {
    const auto all = lines();
    const auto range = groupRange(all, group);
    if (!range) return {};
    for (std::size_t i = range->first; i < range->second; ++i)
        if (keyOf(all[i]) == type) return split(all[i].substr(all[i].find('=') + 1));
    return {};
}

void MimeAppsList::add(const std::string& group, const std::string& type, const std::string& id,
                       bool first) {
    auto all = lines();
    const auto range = groupRange(all, group);
    if (!range) {
        all.push_back("[" + group + "]");
        all.push_back(type + "=" + id + ";");
        setLines(all);
        return;
    }
    std::size_t lastContent = range->first;  // new keys go after the group's last line of text
    for (std::size_t i = range->first; i < range->second; ++i) {
        if (!trimmed(all[i]).empty()) lastContent = i + 1;
        if (keyOf(all[i]) != type) continue;
        const auto eq = all[i].find('=');
        std::string value = all[i].substr(eq + 1);
        for (const auto& item : split(value))
            if (item == id) return;
        if (first)
            value = id + ";" + value;
        else if (value.empty() || value.back() == ';')
            value += id + ";";
        else
            value += ";" + id;
        all[i] = all[i].substr(0, eq + 1) + value;
        setLines(all);
        return;
    }
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(lastContent), type + "=" + id + ";");
    setLines(all);
}

void MimeAppsList::removeEverywhere(const std::string& group, const std::string& id) {
    auto all = lines();
    const auto range = groupRange(all, group);
    if (!range) return;
    bool changed = false;
    std::vector<std::string> body;
    for (std::size_t i = range->first; i < range->second; ++i) {
        if (!keyOf(all[i])) {
            body.push_back(all[i]);
            continue;
        }
        const auto eq = all[i].find('=');
        const std::string value = all[i].substr(eq + 1);
        const std::string rest = withoutItem(value, id);
        if (rest == value) {
            body.push_back(all[i]);
            continue;
        }
        changed = true;
        if (!split(rest).empty()) body.push_back(all[i].substr(0, eq + 1) + rest);
    }
    if (!changed) return;
    std::vector<std::string> out(all.begin(),
                                 all.begin() + static_cast<std::ptrdiff_t>(range->first));
    if (body.empty()) out.pop_back();  // the group's header
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(range->second), all.end());
    setLines(out);
}

}  // namespace shell
