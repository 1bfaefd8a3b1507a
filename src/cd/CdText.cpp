#include "cd/CdText.h"

#include <cstdint>

namespace cd {
namespace {

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The 12 text bytes of a pack as characters: single-byte packs are ISO-8859-1, double-byte
// packs 16-bit big-endian units (lone surrogates become U+FFFD).
std::vector<std::uint32_t> unitsOf(const unsigned char* text, bool doubleByte) {
    std::vector<std::uint32_t> units;
    if (doubleByte) {
        for (int i = 0; i < 12; i += 2) units.push_back((text[i] << 8) | text[i + 1]);
    } else {
        units.assign(text, text + 12);
    }
    return units;
}

std::string toUtf8(const std::vector<std::uint32_t>& units, std::size_t from, std::size_t to) {
    std::string out;
    for (auto i = from; i < to; ++i) {
        std::uint32_t u = units[i];
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

}  // namespace

const std::string& CdTexts::text(int type, int track) const {
    static const std::string empty;
    if (type < 0x80 || type > 0x8F || track < 0) return empty;
    const auto& list = lists[type - 0x80];
    return static_cast<std::size_t>(track) < list.size() ? list[track] : empty;
}

CdTexts parseCdText(const unsigned char* block, std::size_t size, int lastTrack) {
    CdTexts texts;
    if (lastTrack < 0) lastTrack = 0;
    for (auto& list : texts.lists) list.assign(lastTrack + 1, std::string());
    if (!block || size < kCdTextHeaderBytes) return texts;

    // The packs of one type hold the disc's and the tracks' strings one after another, each
    // ended by a zero; a zero moves on to the next track. A string cut by the end of a pack
    // is carried into the next pack of its type.
    std::array<std::string, 16> carry;
    auto store = [&](int type, int track, std::string text) {
        // Zero padding after a type's last string must not wipe what came before.
        auto& entry = texts.lists[type - 0x80];
        if (track <= lastTrack && (!text.empty() || entry[track].empty()))
            entry[track] = std::move(text);
    };
    for (std::size_t at = kCdTextHeaderBytes; size - at >= kCdTextPackBytes;
         at += kCdTextPackBytes) {
        const unsigned char* pack = block + at;
        int type = pack[0];
        int track = pack[1] & 0x7F;
        bool doubleByte = (pack[3] & 0x80) != 0;
        int position = pack[3] & 0x0F;
        if (track > lastTrack || type < 0x80 || type > 0x8F) continue;

        std::string& pending = carry[type - 0x80];
        if (position == 0) pending.clear();
        auto units = unitsOf(pack + 4, doubleByte);
        std::size_t from = 0;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i] != 0) continue;
            pending += toUtf8(units, from, i);
            store(type, track, std::move(pending));
            pending.clear();
            ++track;
            from = i + 1;
        }
        pending += toUtf8(units, from, units.size());
        // A string still open is known so far; the pack that ends it completes it.
        if (!pending.empty()) store(type, track, pending);
    }
    return texts;
}

}  // namespace cd
