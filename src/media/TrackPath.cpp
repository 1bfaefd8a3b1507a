#include "media/TrackPath.h"

#include <cctype>
#include <cstdio>

namespace media {

std::string trackPath(const std::string& drive, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "/Track%02d.cda", number);
    return drive + name;
}

int trackNumberOfPath(const std::string& path) {
    // Drive names are paths that may contain ".cda" themselves: look in the last component.
    auto slash = path.rfind('/');
    auto name = slash == std::string::npos ? 0 : slash + 1;
    auto cda = path.find(".cda", name);
    if (cda == std::string::npos) return -1;
    auto first = cda;
    while (first > name && std::isdigit(static_cast<unsigned char>(path[first - 1]))) --first;
    if (first == cda) return -1;
    // Bound the digits so that a long run cannot overflow.
    long value = 0;
    for (auto i = first; i < cda; ++i) {
        value = value * 10 + (path[i] - '0');
        if (value > 1000000) return -1;
    }
    return static_cast<int>(value);
}

bool isCdaName(const std::string& name) {
    auto dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".cda") == 0;
}

std::string driveOfPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || !isCdaName(path)) return path;
    if (path.compare(slash + 1, 5, "Track") != 0) return path;
    return path.substr(0, slash);
}

}  // namespace media
