#include "app/convert/ConvertInputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "media/MediaFileInfo.h"
#include "media/TrackPath.h"
#include "transcoder/MediaLibrary.h"

namespace convert {
namespace fs = std::filesystem;
namespace listfile = exporter::listfile;

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string extensionOf(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    return ext.empty() ? ext : lower(ext.substr(1));
}

}  // namespace

ConvertInputs::ConvertInputs(std::set<std::string> supportedExtensions)
    : supported_(std::move(supportedExtensions)) {}

std::set<std::string> ConvertInputs::libraryExtensions() {
    std::set<std::string> out;
    for (const std::string& list : mffmpg::supportedInputTypes().extensions) {
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) out.insert(lower(list.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    return out;
}

bool ConvertInputs::fail(const std::string& text) {
    std::fprintf(stderr, "rezevud-convert: %s\n", text.c_str());
    ++errors_;
    return false;
}

bool ConvertInputs::add(const std::string& argument) {
    const std::string ext = extensionOf(argument);
    if (ext == listfile::kAudioType || ext == listfile::kGenericType) return addList(argument);
    // Track paths of drives and disc images name no file on disk.
    if (media::isCdaName(argument)) {
        addMedia(argument);
        return true;
    }
    std::error_code ec;
    if (fs::is_directory(argument, ec)) return addFolder(argument);
    if (fs::exists(argument, ec)) return addFile(argument);
    return fail("'" + argument + "': no such file or folder");
}

bool ConvertInputs::addFile(const std::string& path) {
    if (!supported_.count(extensionOf(path))) {
        return fail("'" + path + "': not a supported media file");
    }
    addMedia(path);
    return true;
}

bool ConvertInputs::addFolder(const std::string& path) {
    std::vector<std::string> found;
    std::error_code ec;
    auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(path, options, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && supported_.count(extensionOf(it->path().string()))) {
            found.push_back(it->path().string());
        }
    }
    if (ec) return fail("'" + path + "': " + ec.message());
    std::sort(found.begin(), found.end());
    for (const std::string& file : found) addMedia(file);
    return true;
}

bool ConvertInputs::addList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("'" + path + "': cannot open the list file");
    std::optional<listfile::List> list =
        listfile::readList(in, {listfile::kAudioType, listfile::kGenericType});
    if (!list) return fail("'" + path + "': Error while loading list");
    for (listfile::ListRow& row : list->rows) rows_.push_back(std::move(row));
    return true;
}

void ConvertInputs::addMedia(const std::string& path) {
    // A file named twice is listed once, as the list page does.
    if (!paths_.insert(path).second) return;
    media::MediaFileInfo info = media::MediaFileInfo::makeFromFile(path);
    rows_.push_back(
        {true, {info.track, info.artist, info.title, info.album, info.genre, info.duration, path}});
}

}  // namespace convert
