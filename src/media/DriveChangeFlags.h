#pragma once

#include <string>

namespace media {

// Process-wide per-drive "media changed while busy" flags, keyed by drive name. The UI thread
// sets them; disc reading and the job runner's workers read them.
namespace driveChangeFlags {

void set(const std::string& drive);
// True when the drive of `pathOrDrive` (see driveOfPath) has its flag set; a path on no
// flagged drive counts as not changed.
bool get(const std::string& pathOrDrive);
void clearAll();

}  // namespace driveChangeFlags
}  // namespace media
