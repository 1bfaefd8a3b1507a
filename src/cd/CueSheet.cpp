#include "cd/CueSheet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace cd {
namespace {

namespace fs = std::filesystem;

// A sheet is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxSheetBytes = 1 << 20;
// The largest position a disc can have, in sectors.
constexpr std::int32_t kMaxSectors = 100 * 60 * 75 - kLeadInFrames;

struct PendingTrack {
    int number = 0;
    std::uint8_t control = 0;
    int sectorBytes = 0;
    std::size_t file = 0;
    std::optional<std::int32_t> index0;
    std::optional<std::int32_t> index1;
    std::int32_t lastIndex = -1;
    std::int32_t pregap = 0;
    std::int32_t postgap = 0;
};

// The pack type (minus 0x80) of a sheet's CD-Text keyword, or -1.
int cdTextType(const std::string& keyword) {
    static const char* const names[] = {"TITLE",    "PERFORMER", "SONGWRITER",
                                        "COMPOSER", "ARRANGER",  "MESSAGE"};
    for (int i = 0; i < 6; ++i)
        if (keyword == names[i]) return i;
    return -1;
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "mm:ss:ff" in sectors; nothing for malformed or out-of-range text.
std::optional<std::int32_t> parseMsf(const std::string& text) {
    int m = 0, s = 0, f = 0;
    char c1 = 0, c2 = 0;
    std::istringstream in(text);
    if (!(in >> m >> c1 >> s >> c2 >> f) || c1 != ':' || c2 != ':') return std::nullopt;
    in >> std::ws;
    if (!in.eof() || m < 0 || m > 99 || s < 0 || s > 59 || f < 0 || f > 74) return std::nullopt;
    return (m * 60 + s) * 75 + f;
}

// Splits a sheet line into its keyword and the rest; a quoted argument keeps its blanks.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string token;
        if (line[i] == '"') {
            auto close = line.find('"', i + 1);
            if (close == std::string::npos) close = line.size();
            token = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                token += line[i++];
        }
        out.push_back(token);
    }
    return out;
}

// Bytes per sector and control bits of a track mode; nothing for an unknown mode.
std::optional<std::pair<int, std::uint8_t>> trackMode(const std::string& mode) {
    static const std::pair<const char*, std::pair<int, std::uint8_t>> modes[] = {
        {"AUDIO", {2352, 0}},
        {"CDG", {2448, 0}},
        {"MODE1/2048", {2048, kControlData}},
        {"MODE1/2352", {2352, kControlData}},
        {"MODE2/2048", {2048, kControlData}},
        {"MODE2/2324", {2324, kControlData}},
        {"MODE2/2336", {2336, kControlData}},
        {"MODE2/2352", {2352, kControlData}},
        {"CDI/2336", {2336, kControlData}},
        {"CDI/2352", {2352, kControlData}},
    };
    for (const auto& [name, value] : modes)
        if (mode == name) return value;
    return std::nullopt;
}

// A sheet's file name, relative to the sheet's folder. Sheets written on other systems use
// backslashes between folders and may differ in letter case from the files on disk.
std::string resolve(const fs::path& folder, const std::string& name) {
    fs::path p(name);
    fs::path path = (p.is_absolute() ? p : folder / p).lexically_normal();
    std::error_code ec;
    if (fs::exists(path, ec)) return path.string();
    std::string slashed = name;
    for (auto& c : slashed)
        if (c == '\\') c = '/';
    fs::path alt =
        (fs::path(slashed).is_absolute() ? fs::path(slashed) : folder / slashed).lexically_normal();
    if (fs::exists(alt, ec)) return alt.string();
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string wanted = lower(alt.filename().string());
    for (fs::directory_iterator it(alt.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == wanted) return it->path().string();
    return path.string();
}

// Lays the tracks of one data file onto the disc from `lba` on; false when the file cannot
// hold what the sheet says.
bool layOut(const std::vector<PendingTrack>& pending, std::size_t file, std::uintmax_t fileBytes,
            std::int32_t& lba, std::vector<CueSheet::Track>& tracks, std::string& error) {
    std::vector<const PendingTrack*> inFile;
    for (const auto& t : pending)
        if (t.file == file) inFile.push_back(&t);
    // Every sector of a file is on the disc. Sectors before the first INDEX of the file's first
    // track (a hidden track before track 1) belong to that track's pregap, where a drive and
    // libcdio's own reader put them.
    std::int64_t bytePos = 0;
    for (std::size_t j = 0; j < inFile.size(); ++j) {
        const PendingTrack& t = *inFile[j];
        std::int32_t first = j == 0 ? 0 : t.index0.value_or(*t.index1);
        std::int64_t count;
        if (j + 1 < inFile.size()) {
            const PendingTrack& next = *inFile[j + 1];
            count = next.index0.value_or(*next.index1) - first;
        } else {
            auto remaining = static_cast<std::int64_t>(fileBytes) - bytePos;
            count = remaining > 0 ? remaining / t.sectorBytes : 0;
        }
        if (count <= *t.index1 - first) {
            error = "track " + std::to_string(t.number) + " lies beyond the end of its file";
            return false;
        }
        CueSheet::Track track;
        track.number = t.number;
        track.control = t.control;
        track.sectorBytes = t.sectorBytes;
        track.file = file;
        track.regionStart = lba;
        lba += t.pregap;
        track.storedStart = lba;
        track.storedCount = static_cast<std::int32_t>(std::min<std::int64_t>(count, kMaxSectors));
        track.fileOffset = bytePos;
        track.start = lba + (*t.index1 - first);
        if (count > kMaxSectors ||
            static_cast<std::int64_t>(lba) + count + t.postgap > kMaxSectors) {
            error = "the image is longer than a disc can be";
            return false;
        }
        lba += static_cast<std::int32_t>(count) + t.postgap;
        bytePos += count * t.sectorBytes;
        tracks.push_back(track);
    }
    return true;
}

// The lines of one sheet, read in order into the sheet and its tracks' pending layout.
struct SheetLines {
    CueSheet& sheet;
    fs::path folder;
    std::vector<PendingTrack> pending;

    // One line's words; what is wrong with it, or empty.
    std::string take(const std::vector<std::string>& words) {
        if (words.empty()) return {};
        const std::string keyword = upper(words[0]);
        PendingTrack* track = pending.empty() ? nullptr : &pending.back();
        if (keyword == "FILE") {
            if (words.size() < 3) return "FILE needs a name and a type";
            std::string type = upper(words.back());
            if (type != "BINARY") return "unsupported FILE type " + words.back();
            sheet.files.push_back(resolve(folder, words[1]));
        } else if (keyword == "CDTEXTFILE") {
            if (words.size() < 2) return "CDTEXTFILE needs a name";
            sheet.cdTextFile = resolve(folder, words[1]);
        } else if (keyword == "TRACK") {
            return startTrack(words, track);
        } else if (keyword == "INDEX") {
            return index(words, track);
        } else if (keyword == "FLAGS") {
            if (!track) return "FLAGS outside a track";
            for (std::size_t i = 1; i < words.size(); ++i) {
                std::string flag = upper(words[i]);
                if (flag == "DCP") track->control |= kControlCopyPermitted;
                if (flag == "4CH") track->control |= kControlFourChannel;
                if (flag == "PRE") track->control |= kControlPreEmphasis;
            }
        } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
            if (!track || words.size() < 2) return keyword + " outside a track";
            auto length = parseMsf(words[1]);
            if (!length) return "bad " + keyword + " " + words[1];
            (keyword == "PREGAP" ? track->pregap : track->postgap) = *length;
        } else if (int type = cdTextType(keyword); type >= 0 && words.size() >= 2) {
            auto& list = sheet.texts[type];
            std::size_t entry = track ? static_cast<std::size_t>(track->number) : 0;
            if (list.size() <= entry) list.resize(entry + 1);
            list[entry] = words[1];
        }
        // REM, CATALOG, ISRC: not part of the disc's TOC or CD-Text.
        return {};
    }

    // "TRACK nn MODE" after `previous`.
    std::string startTrack(const std::vector<std::string>& words, const PendingTrack* previous) {
        if (sheet.files.empty()) return "TRACK before FILE";
        if (words.size() < 3) return "TRACK needs a number and a mode";
        int number = std::atoi(words[1].c_str());
        int expected = previous ? previous->number + 1 : number;
        if (number < 1 || number > kMaxTracks || number != expected)
            return "track number " + words[1] + " out of order";
        if (previous && !previous->index1) return "track without INDEX 01";
        auto mode = trackMode(upper(words[2]));
        if (!mode) return "unsupported track mode " + words[2];
        PendingTrack t;
        t.number = number;
        t.sectorBytes = mode->first;
        t.control = mode->second;
        t.file = sheet.files.size() - 1;
        pending.push_back(t);
        return {};
    }

    // "INDEX nn MM:SS:FF" of `track`.
    std::string index(const std::vector<std::string>& words, PendingTrack* track) {
        if (!track || track->file != sheet.files.size() - 1) return "INDEX outside a track";
        if (words.size() < 3) return "INDEX needs a number and a time";
        int number = std::atoi(words[1].c_str());
        auto at = parseMsf(words[2]);
        if (!at || number < 0 || number > 99) return "bad INDEX " + words[1] + " " + words[2];
        if (*at < track->lastIndex) return "INDEX times go backwards";
        track->lastIndex = *at;
        if (number == 0) track->index0 = *at;
        if (number == 1) track->index1 = *at;
        return {};
    }
};

// The tracks of every data file, one after another on the disc, and the lead-out after them.
bool layOutFiles(const std::vector<PendingTrack>& pending, CueSheet& sheet, std::string& error) {
    std::error_code ec;
    std::int32_t lba = 0;
    for (std::size_t f = 0; f < sheet.files.size(); ++f) {
        auto bytes = fs::file_size(sheet.files[f], ec);
        if (ec) {
            error = "missing data file " + sheet.files[f];
            return false;
        }
        if (!layOut(pending, f, bytes, lba, sheet.tracks, error)) return false;
    }
    sheet.leadOut = lba;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i)
        sheet.tracks[i].regionEnd =
            i + 1 < sheet.tracks.size() ? sheet.tracks[i + 1].regionStart : sheet.leadOut;
    return true;
}

}  // namespace

Toc CueSheet::toc() const {
    Toc toc;
    if (tracks.empty()) return toc;
    toc.first = tracks.front().number;
    toc.last = tracks.back().number;
    for (const auto& t : tracks) {
        toc.offsets[t.number] = t.start + kLeadInFrames;
        toc.control[t.number] = t.control;
    }
    toc.offsets[0] = leadOut + kLeadInFrames;
    return toc;
}

const CueSheet::Track* CueSheet::trackAt(std::int32_t lba) const {
    for (const auto& t : tracks)
        if (lba >= t.regionStart && lba < t.regionEnd) return &t;
    return nullptr;
}

bool loadCueSheet(const std::string& path, CueSheet& sheet, std::string& error) {
    sheet = {};
    std::error_code ec;
    auto sheetBytes = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        error = "no disc image at " + path;
        return false;
    }
    if (sheetBytes > kMaxSheetBytes) {
        error = "not a CUE sheet: " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    sheet.path = path;

    SheetLines lines{sheet, fs::path(path).parent_path(), {}};
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = path + " line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (std::string why = lines.take(tokens(line)); !why.empty()) return fail(why);
    }
    const std::vector<PendingTrack>& pending = lines.pending;
    if (pending.empty()) return fail("no tracks");
    if (!pending.back().index1) return fail("track without INDEX 01");
    if (!layOutFiles(pending, sheet, error)) return false;
    if (sheet.tracks.empty()) return fail("no tracks");
    return true;
}

}  // namespace cd
