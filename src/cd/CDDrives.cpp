#include "cd/CDDrives.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "cd/CdioDevice.h"
#include "media/DriveChangeFlags.h"

namespace cd {

bool hasDiscImageExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".cue";
}

bool isDiscImage(const std::string& name) {
    std::error_code ec;
    return hasDiscImageExtension(name) && std::filesystem::is_regular_file(name, ec);
}

std::vector<std::string> opticalDrives() {
    std::vector<std::string> drives;
    std::vector<std::filesystem::path> seen;
    initCdio();
    static std::mutex listing;
    std::lock_guard guard(listing);
    char** list = cdio_get_devices(DRIVER_DEVICE);
    for (char** d = list; d && *d; ++d) {
        // /dev/cdrom and /dev/sr0 are often one drive under two names.
        std::error_code ec;
        auto real = std::filesystem::canonical(*d, ec);
        if (ec) real = *d;
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        drives.emplace_back(*d);
    }
    if (list) cdio_free_device_list(list);
    return drives;
}

std::vector<std::string> listCdDrives(const std::vector<std::string>& addedImages) {
    // A fresh list starts with no drive marked as changed.
    media::driveChangeFlags::clearAll();
    std::vector<std::string> drives = opticalDrives();
    for (const auto& image : addedImages)
        if (isDiscImage(image) && std::find(drives.begin(), drives.end(), image) == drives.end())
            drives.push_back(image);
    return drives;
}

}  // namespace cd
