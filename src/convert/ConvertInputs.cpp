#include "convert/ConvertInputs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "export/MediaPaths.h"
#include "media/TrackPath.h"

namespace convert {
namespace fs = std::filesystem;
namespace listfile = exporter::listfile;

ConvertInputs::ConvertInputs(std::set<std::string> supportedExtensions)
    : supported_(exporter::ExtensionFilter::fromExtensions(std::move(supportedExtensions))) {}

std::set<std::string> ConvertInputs::libraryExtensions() {
    return exporter::ExtensionFilter::library().extensions();
}

bool ConvertInputs::fail(const std::string& text) {
    std::fprintf(stderr, "rezevud-convert: %s\n", text.c_str());
    ++errors_;
    return false;
}

bool ConvertInputs::add(const std::string& argument) {
    const std::string ext = exporter::extensionOf(argument);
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
    if (!supported_.accepts(path)) return fail("'" + path + "': not a supported media file");
    addMedia(path);
    return true;
}

bool ConvertInputs::addFolder(const std::string& path) {
    std::error_code ec;
    const std::vector<std::string> found = exporter::collectFiles(path, supported_, &ec);
    if (ec) return fail("'" + path + "': " + ec.message());
    for (const std::string& file : found) addMedia(file);
    return true;
}

bool ConvertInputs::addList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("'" + path + "': cannot open the list file");
    std::optional<listfile::List> list =
        listfile::readList(in, {listfile::kAudioType, listfile::kGenericType});
    if (!list) return fail("'" + path + "': Error while loading list");
    std::vector<exporter::ItemRows::Row> rows;
    rows.reserve(list->rows.size());
    for (const listfile::ListRow& row : list->rows)
        rows.push_back(exporter::ItemRows::fromListRow(row));
    rows_.append(std::move(rows));
    return true;
}

void ConvertInputs::addMedia(const std::string& path) {
    // A file named twice is listed once, as the list page does.
    if (!paths_.insert(path).second) return;
    rows_.append({exporter::ItemRows::fromListRow(exporter::rowFromFile(path))});
}

}  // namespace convert
