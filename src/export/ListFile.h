#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace exporter::listfile {

// List types, also the list files' extensions and headers.
inline constexpr const char* kAudioType = "vovaru";
inline constexpr const char* kGenericType = "viruv";
inline constexpr const char* kCdType = "dadizev";

inline constexpr std::size_t kTextColumns = 7;  // "Track" … "Filepath"

// One list row: its tick and the texts of columns 1 to 7 (UTF-8).
struct ListRow {
    bool ticked = true;
    std::array<std::string, kTextColumns> texts;

    bool operator==(const ListRow&) const = default;
};

// A field is UTF-16LE code units ended by one 0 unit, with no byte-order mark.
// Zero characters inside a text are left out so that they cannot end the field early.
void writeField(std::ostream& out, const std::string& text);
// The next field, or nothing when the stream ends before its terminator (what was read of it
// is dropped; a lone last byte counts as such an unfinished unit).
std::optional<std::string> readField(std::istream& in);

// Generic and audio lists (".viruv", ".vovaru"): the type, then per row its check state
// ("1" ticked, "0" not) and the seven texts.
struct List {
    std::string type;
    std::vector<ListRow> rows;

    bool operator==(const List&) const = default;
};

void writeList(std::ostream& out, const List& list);
// Fails (nothing) when the header is missing, empty or not among `acceptedTypes`, or when the
// stream ends inside a row.
std::optional<List> readList(std::istream& in, const std::vector<std::string>& acceptedTypes);

// CD lists (".dadizev"): the type, the disc identifier (the file ends there when it is empty),
// the picture's byte count in decimal and its raw bytes, album, artist, genre and year, rows.
struct CdList {
    std::string discId;
    std::vector<unsigned char> picture;
    std::string album;
    std::string artist;
    std::string genre;
    std::string year;
    std::vector<ListRow> rows;

    bool operator==(const CdList&) const = default;
};

void writeCdList(std::ostream& out, const CdList& list);
// Fails on a wrong header, a byte count that is no number or exceeds what follows, a missing
// information text or a truncated row.
std::optional<CdList> readCdList(std::istream& in);

}  // namespace exporter::listfile
