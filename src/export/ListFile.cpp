#include "export/ListFile.h"

#include <QString>
#include <algorithm>
#include <charconv>

#include "export/FileNames.h"

namespace exporter::listfile {
namespace {

constexpr std::size_t kPictureChunk = 64 * 1024;

void writeRows(std::ostream& out, const std::vector<ListRow>& rows) {
    for (const ListRow& row : rows) {
        writeField(out, row.ticked ? "1" : "0");
        for (const std::string& text : row.texts) writeField(out, text);
    }
}

// Rows until no check-state field can be read; nothing when a row is cut short.
std::optional<std::vector<ListRow>> readRows(std::istream& in) {
    std::vector<ListRow> rows;
    while (std::optional<std::string> check = readField(in)) {
        ListRow row;
        // The field's decimal value plus one is the list's check state; 1 means cleared.
        row.ticked = leadingNumber(*check) != 0;
        for (std::string& text : row.texts) {
            std::optional<std::string> field = readField(in);
            if (!field) return std::nullopt;
            text = std::move(*field);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

void writeField(std::ostream& out, const std::string& text) {
    QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(wide.size()) * 2 + 2);
    for (QChar c : wide) {
        char16_t unit = c.unicode();
        if (unit == 0) continue;
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    bytes += '\0';
    bytes += '\0';
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> readField(std::istream& in) {
    std::u16string units;
    char pair[2];
    while (in.read(pair, 2)) {
        char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(pair[0]) |
                                              (static_cast<unsigned char>(pair[1]) << 8));
        if (unit == 0) {
            return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()))
                .toStdString();
        }
        units += unit;
    }
    return std::nullopt;
}

void writeList(std::ostream& out, const List& list) {
    writeField(out, list.type);
    writeRows(out, list.rows);
}

std::optional<List> readList(std::istream& in, const std::vector<std::string>& acceptedTypes) {
    std::optional<std::string> type = readField(in);
    if (!type || type->empty()) return std::nullopt;
    if (std::find(acceptedTypes.begin(), acceptedTypes.end(), *type) == acceptedTypes.end()) {
        return std::nullopt;
    }
    std::optional<std::vector<ListRow>> rows = readRows(in);
    if (!rows) return std::nullopt;
    return List{std::move(*type), std::move(*rows)};
}

void writeCdList(std::ostream& out, const CdList& list) {
    writeField(out, kCdType);
    if (list.discId.empty()) return;
    writeField(out, list.discId);
    writeField(out, std::to_string(list.picture.size()));
    out.write(reinterpret_cast<const char*>(list.picture.data()),
              static_cast<std::streamsize>(list.picture.size()));
    for (const std::string* text : {&list.album, &list.artist, &list.genre, &list.year}) {
        writeField(out, *text);
    }
    writeRows(out, list.rows);
}

std::optional<CdList> readCdList(std::istream& in) {
    std::optional<std::string> type = readField(in);
    if (!type || *type != kCdType) return std::nullopt;
    CdList list;
    std::optional<std::string> discId = readField(in);
    if (!discId || discId->empty()) return list;  // a list saved without a disc
    list.discId = std::move(*discId);

    std::optional<std::string> countText = readField(in);
    if (!countText || countText->empty()) return std::nullopt;
    std::size_t count = 0;
    const char* end = countText->data() + countText->size();
    auto [stop, ec] = std::from_chars(countText->data(), end, count);
    if (ec != std::errc() || stop != end) return std::nullopt;
    // Grow as the bytes arrive, so that a false count cannot claim memory the file lacks.
    while (list.picture.size() < count) {
        std::size_t chunk = std::min(kPictureChunk, count - list.picture.size());
        std::size_t at = list.picture.size();
        list.picture.resize(at + chunk);
        in.read(reinterpret_cast<char*>(list.picture.data() + at),
                static_cast<std::streamsize>(chunk));
        if (static_cast<std::size_t>(in.gcount()) != chunk) return std::nullopt;
    }
    for (std::string* text : {&list.album, &list.artist, &list.genre, &list.year}) {
        std::optional<std::string> field = readField(in);
        if (!field) return std::nullopt;
        *text = std::move(*field);
    }
    std::optional<std::vector<ListRow>> rows = readRows(in);
    if (!rows) return std::nullopt;
    list.rows = std::move(*rows);
    return list;
}

}  // namespace exporter::listfile
