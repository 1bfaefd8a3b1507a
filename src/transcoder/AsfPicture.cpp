/*
 * Adds a cover picture as a WM/Picture attribute to an ASF header, first in memory and then in a
 * file on disk. The header is walked object by object using each object's 64-bit little-endian
 * size, and the objects of interest are found by GUID. The new record is spliced into a copy of
 * the header, and every size and count field between the record and the header top is raised by
 * the bytes added. addAsfPicture puts the copy in place only after every step has succeeded.
 * addAsfPictureToFile reads the header, moves the rest of the file forward by the growth, and
 * writes the new header at offset 0.
 */
#include "transcoder/AsfPicture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace mffmpg {
namespace {

using Guid = std::array<std::uint8_t, 16>;

// GUIDs as they lie in the file.
constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kExtendedContent = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                   0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtensionReserved = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// Offsets follow from the fields: the 16-byte GUID plus the 8-byte size gives 24; the header's
// 4-byte object count at 24 plus two bytes gives 30; the extension's 16-byte GUID, 2-byte word and
// 4-byte data size (at 42) give 46.
constexpr std::size_t kObjectHead = 24;     // GUID and 64-bit size
constexpr std::size_t kHeaderHead = 30;     // ... object count and two reserved bytes
constexpr std::size_t kExtensionHead = 46;  // ... reserved GUID and word, data size
constexpr std::uint16_t kByteArray = 1;
constexpr std::uint8_t kFrontCover = 3;
// Headers are small; a larger one is not something this writer made.
constexpr std::uint64_t kMaxHeader = 64ULL << 20;

// Reads `bytes` little-endian bytes starting at `at`, with no bounds check, so callers must first
// make sure the field lies inside `b`. Example: bytes 34 12 read with width 2 give 0x1234.
std::uint64_t get(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}
// Overwrites a little-endian field in place; any bits of `v` above the field's width are lost.
void set(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void put(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void putGuid(std::vector<std::uint8_t>& b, const Guid& g) {
    b.insert(b.end(), g.begin(), g.end());
}
bool isGuid(const std::vector<std::uint8_t>& b, std::size_t at, const Guid& g) {
    return std::equal(g.begin(), g.end(), b.begin() + std::ptrdiff_t(at));
}
// UTF-16LE of ASCII text with its terminating zero.
void putName(std::vector<std::uint8_t>& b, const std::string& text) {
    // Each ASCII character becomes two bytes with a zero high byte, so a name of n characters
    // takes 2n+2 bytes.
    for (char c : text) put(b, std::uint8_t(c), 2);
    put(b, 0, 2);
}

// Written with a length of (10 + 1) * 2 = 22 bytes, counting the terminating zero.
const std::string kName = "WM/Picture";

// Byte offset of an object in the buffer and its full size, head included.
struct Object {
    std::size_t at = 0, size = 0;
};

// The objects from `begin` to `end`; nothing when one of them runs out of bounds.
std::optional<std::vector<std::pair<Guid, Object>>> objects(const std::vector<std::uint8_t>& b,
                                                            std::size_t begin, std::size_t end) {
    // Walks sibling objects from `begin` to `end`; objects nested inside them are not visited
    // here.
    std::vector<std::pair<Guid, Object>> out;
    std::size_t at = begin;
    while (at < end) {
        if (end - at < kObjectHead) return std::nullopt;
        const std::uint64_t size = get(b, at + 16, 8);
        // The size must cover at least the object's own head, otherwise `at` could stop advancing.
        // It must also fit within what is left of the span.
        if (size < kObjectHead || size > end - at) return std::nullopt;
        Guid g;
        std::copy_n(b.begin() + std::ptrdiff_t(at), 16, g.begin());
        out.push_back({g, {at, std::size_t(size)}});
        at += std::size_t(size);
    }
    return out;
}

// Returns the first object with that GUID, or nullptr when there is none.
const Object* find(const std::vector<std::pair<Guid, Object>>& list, const Guid& g) {
    for (const auto& [guid, object] : list)
        if (guid == g) return &object;
    return nullptr;
}

// Records the offset where the bytes went, so the caller can tell whether the File Properties
// object was moved.
void insert(std::vector<std::uint8_t>& b, std::size_t at, const std::vector<std::uint8_t>& bytes,
            std::size_t& where) {
    b.insert(b.begin() + std::ptrdiff_t(at), bytes.begin(), bytes.end());
    where = at;
}
// Adds `by` to a little-endian field of width `bytes` in place.
void grow(std::vector<std::uint8_t>& b, std::size_t at, std::size_t by, int bytes) {
    set(b, at, get(b, at, bytes) + by, bytes);
}

// Adds `record` at the end of the list object `list` of `h` (a 16-bit record count after its
// head), in `copy`, which is `h` so far; false when it is full or too short to be a list.
bool addToList(std::vector<std::uint8_t>& copy, const std::vector<std::uint8_t>& h,
               const Object& list, const std::vector<std::uint8_t>& record, std::size_t& where) {
    // The record count is read from the original `h`. Offsets taken from `h` still hold in `copy`
    // because nothing has been inserted yet.
    if (list.size < kObjectHead + 2 || get(h, list.at + kObjectHead, 2) == 0xFFFF) return false;
    // The record goes at the list's end, so the list's own size field (+16) and count field (+24)
    // stay where they were.
    insert(copy, list.at + list.size, record, where);
    grow(copy, list.at + 16, record.size(), 8);
    grow(copy, list.at + kObjectHead, 1, 2);
    return true;
}

// A list object of one record.
std::vector<std::uint8_t> listOf(const Guid& g, const std::vector<std::uint8_t>& record) {
    // Object size is the 24-byte head, plus the 2-byte count, plus the record.
    std::vector<std::uint8_t> object;
    putGuid(object, g);
    put(object, kObjectHead + 2 + record.size(), 8);
    put(object, 1, 2);
    object.insert(object.end(), record.begin(), record.end());
    return object;
}

}  // namespace

// Layout: type byte, 4-byte data length, MIME name, then a 2-byte empty description, then the
// data. For a 10-character MIME type that is 1 + 4 + 22 + 2 = 29 bytes before the picture.
std::vector<std::uint8_t> wmPictureValue(const CoverArt& cover) {
    std::vector<std::uint8_t> v;
    v.push_back(kFrontCover);
    put(v, cover.data.size(), 4);
    putName(v, cover.mime);
    putName(v, "");
    v.insert(v.end(), cover.data.begin(), cover.data.end());
    return v;
}

bool addAsfPicture(std::vector<std::uint8_t>& header, const CoverArt& cover) {
    std::vector<std::uint8_t>& h = header;
    // The header must be whole: its declared size at offset 16 must equal the buffer's length.
    if (h.size() < kHeaderHead || !isGuid(h, 0, kHeader) || get(h, 16, 8) != h.size()) return false;
    const auto top = objects(h, kHeaderHead, h.size());
    if (!top) return false;
    const Object* properties = find(*top, kFileProperties);
    // At least 48 bytes are needed to hold the 8-byte file size field at offset 40.
    if (!properties || properties->size < 48) return false;
    std::size_t fileSizeAt = properties->at + 40;
    std::size_t where = 0;
    const std::vector<std::uint8_t> value = wmPictureValue(cover);
    const std::size_t before = h.size();
    // All edits go into this copy, so any early return leaves `header` as it was.
    std::vector<std::uint8_t> copy = h;

    if (value.size() <= 0xFFFF) {
        std::vector<std::uint8_t> record;
        // Extended-content record: name length, name, data type, then a 16-bit value length before
        // the value.
        put(record, (kName.size() + 1) * 2, 2);
        putName(record, kName);
        put(record, kByteArray, 2);
        put(record, value.size(), 2);
        record.insert(record.end(), value.begin(), value.end());
        if (const Object* content = find(*top, kExtendedContent)) {
            if (!addToList(copy, h, *content, record, where)) return false;
        } else {
            // With no content object, a new one goes at the header's end, and the 4-byte top-level
            // object count at 24 grows by one.
            insert(copy, copy.size(), listOf(kExtendedContent, record), where);
            grow(copy, 24, 1, 4);
        }
    } else {
        // Metadata-library record: the fixed fields, including a 32-bit value length, come first
        // and the name follows them.
        std::vector<std::uint8_t> record;
        put(record, 0, 2);  // language list index
        put(record, 0, 2);  // stream number: the whole file
        put(record, (kName.size() + 1) * 2, 2);
        put(record, kByteArray, 2);
        put(record, value.size(), 4);
        putName(record, kName);
        record.insert(record.end(), value.begin(), value.end());
        const Object* extension = find(*top, kHeaderExtension);
        if (extension) {
            // Only an extension whose data-size field at +42 matches its size minus the 46-byte
            // head is understood.
            if (extension->size < kExtensionHead ||
                get(h, extension->at + 42, 4) != extension->size - kExtensionHead)
                return false;
            const auto inner =
                objects(h, extension->at + kExtensionHead, extension->at + extension->size);
            if (!inner) return false;
            if (const Object* library = find(*inner, kMetadataLibrary)) {
                if (!addToList(copy, h, *library, record, where)) return false;
            } else {
                // `record` now holds the whole new object, so in both branches record.size() below
                // is the number of bytes inserted.
                record = listOf(kMetadataLibrary, record);
                insert(copy, extension->at + extension->size, record, where);
            }
            // The insertion lies inside the extension, so both its object size and its data size
            // grow, at unchanged offsets.
            grow(copy, extension->at + 16, record.size(), 8);
            grow(copy, extension->at + 42, record.size(), 4);
        } else {
            const std::vector<std::uint8_t> library = listOf(kMetadataLibrary, record);
            std::vector<std::uint8_t> object;
            putGuid(object, kHeaderExtension);
            put(object, kExtensionHead + library.size(), 8);
            putGuid(object, kHeaderExtensionReserved);
            put(object, 6, 2);
            put(object, library.size(), 4);
            object.insert(object.end(), library.begin(), library.end());
            insert(copy, copy.size(), object, where);
            // A new top-level object, so the header's object count grows.
            grow(copy, 24, 1, 4);
        }
    }
    // The same count of inserted bytes raises the header size and the file size.
    const std::size_t added = copy.size() - before;
    grow(copy, 16, added, 8);
    // If the insertion point is at or before the File Properties object, that object shifted by
    // `added`. Example: properties at 134 and content ending at 134 give where 134, so the field
    // moves to 174 + added.
    if (where <= properties->at) fileSizeAt += added;
    grow(copy, fileSizeAt, added, 8);
    h = std::move(copy);
    return true;
}

int addAsfPictureToFile(const std::string& path, const CoverArt& cover) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return -1;
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    file.seekg(0);
    std::vector<std::uint8_t> header(kHeaderHead);
    // A failed tellg gives -1. A file too short for the header's head, or whose head cannot be
    // read, gives 0.
    if (fileSize < std::streamoff(kHeaderHead) ||
        !file.read(reinterpret_cast<char*>(header.data()), std::streamsize(kHeaderHead)))
        return fileSize < 0 ? -1 : 0;
    const std::uint64_t headerSize = get(header, 16, 8);
    // Everything is checked before the buffer is grown, and kMaxHeader caps that allocation.
    if (!isGuid(header, 0, kHeader) || headerSize < kHeaderHead || headerSize > kMaxHeader ||
        headerSize > std::uint64_t(fileSize))
        return 0;
    // Resizing keeps the 30 bytes already read; the read below fills in only the rest.
    header.resize(std::size_t(headerSize));
    if (!file.read(reinterpret_cast<char*>(header.data()) + kHeaderHead,
                   std::streamsize(headerSize - kHeaderHead)))
        return -1;
    // Nothing has been written yet, so a refusal here leaves the file unchanged.
    if (!addAsfPicture(header, cover)) return 0;
    const std::streamoff shift = std::streamoff(header.size() - headerSize);

    // The rest moves up by the inserted bytes, from the end backwards.
    std::vector<char> chunk(1 << 20);
    std::streamoff end = fileSize;
    // Chunks are copied from the end backwards. Each write lands at or above `begin`, and the data
    // not yet read lies below `begin`, so it is never overwritten. Example: 10 MiB file, 1 MiB
    // chunks: [9 MiB, 10 MiB) is moved first.
    while (end > std::streamoff(headerSize)) {
        const std::streamoff begin = std::max<std::streamoff>(std::streamoff(headerSize),
                                                              end - std::streamoff(chunk.size()));
        const std::streamsize length = std::streamsize(end - begin);
        file.seekg(begin);
        if (!file.read(chunk.data(), length)) return -1;
        file.seekp(begin + shift);
        if (!file.write(chunk.data(), length)) return -1;
        end = begin;
    }
    // The new header is headerSize + shift long, exactly filling the space the moved data left.
    file.seekp(0);
    if (!file.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size())))
        return -1;
    file.flush();
    // The stream state also reports failures of the earlier writes and the flush.
    return file ? 1 : -1;
}

}  // namespace mffmpg
