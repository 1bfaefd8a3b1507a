#include "cd/MediaChangeWatch.h"

#include <cdio/cdio.h>
#include <sys/stat.h>

#include "cd/CDDrives.h"
#include "cd/CdioDevice.h"

namespace cd {

struct MediaChangeWatch::State {
    ~State() {
        if (cdio) cdio_destroy(cdio);
    }
    CdIo_t* cdio = nullptr;  // kept open for a real drive
    std::string signature;   // an image's sheet: absent, or its size and change time
};

namespace {

std::string imageSignature(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "absent";
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
}

}  // namespace

MediaChangeWatch::MediaChangeWatch() = default;
MediaChangeWatch::~MediaChangeWatch() = default;

std::vector<std::string> MediaChangeWatch::poll(const std::vector<std::string>& drives) {
    std::vector<std::string> changed;
    std::map<std::string, std::unique_ptr<State>> next;
    for (const auto& drive : drives) {
        if (next.count(drive)) continue;
        auto found = states_.find(drive);
        bool known = found != states_.end();
        std::unique_ptr<State> state = known ? std::move(found->second) : std::make_unique<State>();
        if (hasDiscImageExtension(drive)) {
            std::string signature = imageSignature(drive);
            if (known && signature != state->signature) changed.push_back(drive);
            state->signature = signature;
        } else {
            if (!state->cdio) {
                initCdio();
                state->cdio = cdio_open(drive.c_str(), DRIVER_DEVICE);
                // The first answer reports everything since the drive was opened.
                if (state->cdio) cdio_get_media_changed(state->cdio);
            } else if (cdio_get_media_changed(state->cdio) == 1) {
                changed.push_back(drive);
            }
        }
        next[drive] = std::move(state);
    }
    states_ = std::move(next);
    return changed;
}

}  // namespace cd
