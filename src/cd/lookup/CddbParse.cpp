#include "cd/lookup/CddbParse.h"

#include <cctype>
#include <cstdlib>

namespace cd::cddb {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// Decimal number at the start of the text (after blanks), like atoi but without overflow.
int leadingInt(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    bool negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        if (value > 0x7fffffff) return negative ? -0x7fffffff : 0x7fffffff;
    }
    return static_cast<int>(negative ? -value : value);
}

bool parseHex32(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

std::vector<std::string_view> blankFields(std::string_view line, std::size_t maxFields) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) break;
        if (fields.size() + 1 == maxFields) {
            fields.push_back(line.substr(i));
            break;
        }
        std::size_t end = i;
        while (end < line.size() && !isBlank(line[end])) ++end;
        fields.push_back(line.substr(i, end - i));
        i = end;
    }
    return fields;
}

bool isCodeInList(int code) {
    return code >= 210 && code <= 219;
}

// "N037.23": hemisphere flag and degrees * 60 + minutes.
bool parseCoordinate(std::string_view text, char positive, char negative, int& flag, int& value) {
    if (text.size() != 7 || (text[0] != positive && text[0] != negative)) return false;
    flag = text[0] == positive ? 1 : 0;
    value = leadingInt(text.substr(1, 3)) * 60 + leadingInt(text.substr(5, 2));
    return true;
}

// Entries write "artist / title"; artists such as "AC/DC" hold a bare "/", so the blanked
// separator wins when there is one.
void splitArtistTitle(std::string_view text, std::string& artist, std::string& title) {
    std::size_t at = text.find(" / ");
    std::size_t length = 3;
    if (at == std::string_view::npos) {
        at = text.find('/');
        length = 1;
    }
    if (at == std::string_view::npos) {
        artist.clear();
        title = trim(text);
        return;
    }
    artist = trim(text.substr(0, at));
    title = trim(text.substr(at + length));
}

bool isComment(const std::string& line) {
    return !line.empty() && line[0] == '#';
}

std::string commentText(const std::string& line) {
    return trim(std::string_view(line).substr(1));
}

bool yesNo(const std::string& value) {
    return value == "yes";
}

}  // namespace

int statusCode(std::string_view body) {
    if (body.size() < 3) return -1;
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(body[i]))) return -1;
    }
    return (body[0] - '0') * 100 + (body[1] - '0') * 10 + (body[2] - '0');
}

std::vector<std::string> splitLines(std::string_view body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool splitKeyValue(std::string_view line, std::string& key, std::string& value) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key.assign(line.substr(0, eq));
    value.clear();
    std::string_view raw = line.substr(eq + 1);
    // One pass, so that an escaped backslash before "n" stays a backslash and an "n".
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char next = raw[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                value.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        value.push_back(raw[i]);
    }
    return true;
}

bool parseSites(std::string_view body, std::vector<CCDDBSite>& sites) {
    if (!isCodeInList(statusCode(body))) return false;
    sites.clear();
    std::vector<std::string> lines = splitLines(body);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string_view> f = blankFields(lines[i], 7);
        if (f.size() < 7) continue;
        std::string protocol(f[1]);
        for (char& c : protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        CCDDBSite site;
        if (protocol != "http") continue;
        if (!parseCoordinate(f[4], 'N', 'S', site.north, site.latitude)) continue;
        if (!parseCoordinate(f[5], 'E', 'W', site.east, site.longitude)) continue;
        site.description = trim(f[6]);
        if (site.description.empty()) continue;
        site.host = std::string(f[0]);
        site.port = leadingInt(f[2]);
        site.path = std::string(f[3]);
        sites.push_back(std::move(site));
    }
    return true;
}

bool parseStatus(std::string_view body, CCDDBStatus& status) {
    if (!isCodeInList(statusCode(body))) return false;
    std::vector<std::string> lines = splitLines(body);
    for (std::size_t i = 2; i < lines.size();) {
        const std::string& line = lines[i];
        bool categories = line.rfind("Database entries by category:", 0) == 0;
        bool pending = line.rfind("Pending File transmissions:", 0) == 0;
        if (categories || pending) {
            auto& names = categories ? status.categoryNames : status.pendingNames;
            auto& counts = categories ? status.categoryCounts : status.pendingCounts;
            for (++i; i < lines.size() && !lines[i].empty() && isBlank(lines[i][0]); ++i) {
                std::size_t colon = lines[i].find(':');
                if (colon == std::string::npos) continue;
                names.push_back(trim(std::string_view(lines[i]).substr(0, colon)));
                counts.push_back(leadingInt(std::string_view(lines[i]).substr(colon + 1)));
            }
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        std::string key = trim(std::string_view(line).substr(0, colon));
        std::string value = trim(std::string_view(line).substr(colon + 1));
        if (key == "current proto")
            status.currentProto = leadingInt(value);
        else if (key == "max proto")
            status.maxProto = leadingInt(value);
        else if (key == "current users")
            status.currentUsers = leadingInt(value);
        else if (key == "max users")
            status.maxUsers = leadingInt(value);
        else if (key == "Database entries")
            status.databaseEntries = leadingInt(value);
        else if (key == "gets")
            status.gets = yesNo(value);
        else if (key == "updates")
            status.updates = yesNo(value);
        else if (key == "posting")
            status.posting = yesNo(value);
        else if (key == "quotes")
            status.quotes = yesNo(value);
        else if (key == "strip ext")
            status.stripExt = yesNo(value);
        ++i;
    }
    return true;
}

bool parseQueryMatch(std::string_view line, CCDDBQueryResult& match) {
    std::vector<std::string_view> f = blankFields(line, 3);
    if (f.size() < 2) return false;
    CCDDBQueryResult m;
    m.category = std::string(f[0]);
    if (!parseHex32(f[1], m.discId)) return false;
    splitArtistTitle(f.size() > 2 ? f[2] : std::string_view{}, m.artist, m.title);
    match = std::move(m);
    return true;
}

bool parseQuery(std::string_view body, std::vector<CCDDBQueryResult>& matches) {
    matches.clear();
    int code = statusCode(body);
    std::vector<std::string> lines = splitLines(body);
    if (code == 200) {
        CCDDBQueryResult match;
        if (lines[0].size() <= 4 || !parseQueryMatch(std::string_view(lines[0]).substr(4), match)) {
            return false;
        }
        matches.push_back(std::move(match));
        return true;
    }
    if (!isCodeInList(code)) return false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        CCDDBQueryResult match;
        if (parseQueryMatch(lines[i], match)) matches.push_back(std::move(match));
    }
    return !matches.empty();
}

namespace {

// The entry's comment header: "xmcd", the track frame offsets, the disc length, the revision
// and the submitting client. `i` starts on the first line after the status and ends on the
// "Submitted via:" line.
bool parseEntryComments(const std::vector<std::string>& lines, std::size_t& i,
                        CCDDBDiscEntry& entry) {
    auto atComment = [&] { return i < lines.size() && isComment(lines[i]); };

    if (!atComment() || !contains(lines[i], "xmcd")) return false;
    for (++i; atComment() && !contains(lines[i], "Track frame offsets:"); ++i) {
    }
    if (!atComment()) return false;
    entry.frameOffsets.clear();
    for (++i;; ++i) {
        if (!atComment()) return false;
        std::string text = commentText(lines[i]);
        if (text.empty()) break;
        entry.frameOffsets.push_back(leadingInt(text));
    }
    for (++i; atComment() && !contains(lines[i], "Disc length:"); ++i) {
    }
    if (!atComment()) return false;
    std::string length = commentText(lines[i]);
    entry.discLength = length.size() > 13 ? leadingInt(std::string_view(length).substr(13)) : 0;

    for (++i;
         atComment() && !contains(lines[i], "Revision:") && !contains(lines[i], "Submitted via:");
         ++i) {
    }
    if (!atComment()) return false;
    if (contains(lines[i], "Revision:")) {
        std::string text = commentText(lines[i]);
        entry.revision = text.size() < 11 ? 0 : leadingInt(std::string_view(text).substr(9));
        for (++i; atComment() && !contains(lines[i], "Submitted via:"); ++i) {
        }
        if (!atComment()) return false;
    }
    std::string via = commentText(lines[i]);
    std::vector<std::string_view> client =
        blankFields(via.size() > 14 ? std::string_view(via).substr(14) : std::string_view{}, 3);
    if (client.size() < 2) return false;
    entry.clientName = std::string(client[0]);
    entry.clientVersion = std::string(client[1]);
    entry.clientComment = client.size() > 2 ? trim(client[2]) : std::string();
    return true;
}

// The lines from `i` on whose text holds `marker`, one value a key: a long value continues on
// a further line with the same key. False at a line that is no "KEY=value".
bool readKeyedValues(const std::vector<std::string>& lines, std::size_t& i, const char* marker,
                     std::vector<std::string>& values) {
    values.clear();
    std::string key, value, previousKey;
    for (; i < lines.size() && contains(lines[i], marker); ++i) {
        if (!splitKeyValue(lines[i], key, value)) return false;
        if (key == previousKey && !values.empty()) {
            values.back() += value;
        } else {
            values.push_back(value);
        }
        previousKey = key;
    }
    return true;
}

// "PLAYORDER=3,1,2" as numbers; empty items are left out.
std::vector<int> playOrderOf(const std::string& value) {
    std::vector<int> order;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string item = trim(std::string_view(value).substr(start, comma - start));
        if (!item.empty()) order.push_back(leadingInt(item));
        start = comma + 1;
    }
    return order;
}

}  // namespace

bool parseEntry(std::string_view body, CCDDBDiscEntry& entry) {
    if (!isCodeInList(statusCode(body))) return false;
    std::vector<std::string> lines = splitLines(body);
    std::size_t i = 1;
    if (!parseEntryComments(lines, i, entry)) return false;

    for (++i; i < lines.size() && !contains(lines[i], "DISCID"); ++i) {
    }
    if (i == lines.size() || lines[i].rfind("DISCID=", 0) != 0 || lines[i].size() < 15) {
        return false;
    }
    std::string_view ids = std::string_view(lines[i]).substr(7);
    if (!parseHex32(trim(ids.substr(0, ids.find(','))), entry.discId)) return false;

    std::string key, value;
    // A long album title may continue on further DTITLE lines.
    std::string dtitle;
    bool titled = false;
    for (++i; i < lines.size() && splitKeyValue(lines[i], key, value) && key == "DTITLE"; ++i) {
        dtitle += value;
        titled = true;
    }
    if (!titled) return false;
    splitArtistTitle(dtitle, entry.artist, entry.title);
    // Later protocol levels put these between the title and the tracks.
    while (i < lines.size() && splitKeyValue(lines[i], key, value) &&
           (key == "DYEAR" || key == "DGENRE")) {
        ++i;
    }

    if (!readKeyedValues(lines, i, "TTITLE", entry.trackTitles)) return false;

    std::string extended;
    for (; i < lines.size() && contains(lines[i], "EXTD="); ++i) {
        splitKeyValue(lines[i], key, value);
        extended += value;
    }
    entry.extendedDiscData.clear();
    if (!extended.empty()) entry.extendedDiscData = splitLines(extended);

    if (!readKeyedValues(lines, i, "EXTT", entry.extendedTrackData)) return false;

    entry.playOrder.clear();
    if (i < lines.size() && splitKeyValue(lines[i], key, value) && key == "PLAYORDER") {
        entry.playOrder = playOrderOf(value);
    }
    return true;
}

}  // namespace cd::cddb
