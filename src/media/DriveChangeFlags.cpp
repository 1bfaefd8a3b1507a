#include "media/DriveChangeFlags.h"

#include <mutex>
#include <set>

#include "media/TrackPath.h"

namespace media::driveChangeFlags {
namespace {

std::mutex lock;
std::set<std::string> changed;

}  // namespace

void set(const std::string& drive) {
    std::lock_guard guard(lock);
    changed.insert(drive);
}

bool get(const std::string& pathOrDrive) {
    std::string drive = driveOfPath(pathOrDrive);
    std::lock_guard guard(lock);
    return changed.count(drive) != 0;
}

void clearAll() {
    std::lock_guard guard(lock);
    changed.clear();
}

}  // namespace media::driveChangeFlags
