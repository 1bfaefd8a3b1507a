#include "cd/CDRipper.h"

#include <cstdio>
#include <vector>

#include "cd/CdText.h"
#include "core/UserPrompt.h"

namespace cd {

CDRipper::~CDRipper() {
    close();
}

bool CDRipper::open(const std::string& drive) {
    close();
    deviceName_ = drive;
    device_ = openCdDevice(drive);
    if (!device_ || !device_->readToc(fullToc_) || !fullToc_.isValid() ||
        !device_->readDiscIdToc(discToc_) || !discToc_.isValid()) {
        close();
        return false;
    }
    return true;
}

void CDRipper::close() {
    if (device_ && trayLocked_) device_->setTrayLocked(false);
    trayLocked_ = false;
    device_.reset();
    discToc_ = {};
    fullToc_ = {};
}

bool CDRipper::lockTray() {
    if (!device_ || !device_->setTrayLocked(true)) return false;
    trayLocked_ = true;
    return true;
}

bool CDRipper::isMediaPresent() {
    return device_ && device_->mediaPresent();
}

bool CDRipper::ready() {
    return device_ && discToc_.isValid() && device_->mediaPresent();
}

int CDRipper::trackCount() {
    if (!ready()) return -1;
    return discToc_.trackCount();
}

int CDRipper::audioTrackCount() {
    if (!ready()) return -1;
    int audio = 0;
    for (int t = discToc_.first; t <= discToc_.last; ++t)
        if (!fullToc_.isData(t)) ++audio;
    return audio;
}

int CDRipper::trackStart(int index) {
    if (!ready()) return -1;
    int t = discToc_.first + index - 1;
    if (index < 1 || t > discToc_.last || discToc_.offsets[t] == 0) return -1;
    return discToc_.offsets[t] - kLeadInFrames;
}

int CDRipper::trackLength(int index) {
    if (!ready()) return -1;
    int t = discToc_.first + index - 1;
    if (index < 1 || t > discToc_.last) return -1;
    int next = t == discToc_.last ? discToc_.offsets[0] : discToc_.offsets[t + 1];
    int distance = next - discToc_.offsets[t];
    return distance > 0 ? distance - 1 : -1;
}

int CDRipper::readTrackDetails(int index, TrackDetails& details) {
    if (!ready() || index < 1) return -1;
    Toc toc;
    if (!device_->readToc(toc) || !toc.isValid()) return -1;

    // Number, duration and header are filled whatever CD-Text has to say.
    auto finish = [&]() {
        int sectors = trackLength(index);
        if (sectors == -1) return -1;
        details.duration = durationOfSectors(sectors);
        char number[16];
        std::snprintf(number, sizeof number, "%02d", index);
        details.number = number;
        details.streamHeader = makeStreamHeader(
            details.channels, static_cast<std::int64_t>(sectors) * kRawSectorBytes);
        return 1;
    };

    int t = toc.first + index - 1;
    if (t > toc.last) return finish();
    int tocTracks = toc.trackCount();
    if (tocTracks < discToc_.trackCount()) return finish();
    if (tocTracks > discToc_.trackCount()) {
        for (int d = toc.first; d < t; ++d) {
            if (toc.isData(d)) {
                if (d > toc.first && (toc.control[d - 1] & kControlFourChannel))
                    details.channels = 4;
                return finish();
            }
        }
    }
    if (toc.control[t] & kControlFourChannel) details.channels = 4;
    if (toc.control[t] & kControlData) return -1;

    // The block's own length word says how much to fetch; a reply shorter than it claims is
    // read only as far as it goes.
    unsigned char head[2] = {};
    if (device_->readCdText(head, 2) != 2) return finish();
    int blockSize = ((head[0] << 8) | head[1]) + 2;
    std::vector<unsigned char> block(static_cast<std::size_t>(blockSize), 0);
    int got = device_->readCdText(block.data(), blockSize);
    if (got < 0) return finish();
    CdTexts texts = parseCdText(block.data(), static_cast<std::size_t>(got), toc.last);
    details.albumTitle = texts.title(0);
    details.title = texts.title(t);
    details.albumPerformer = texts.performer(0);
    details.performer = texts.performer(t);
    return finish();
}

std::string CDRipper::musicBrainzDiscId() const {
    return device_ ? cd::musicBrainzDiscId(discToc_) : std::string();
}

bool CDRipper::cddbToc(CddbToc& out) const {
    return device_ && cddbTocOf(fullToc_, out);
}

bool CDRipper::readRawSectors(std::int32_t lba, int count, unsigned char* buffer) {
    DeviceError error;
    if (device_ && device_->readAudio(lba, count, buffer, error)) return true;
    if (!device_) error = {0, "The drive is not open."};
    char details[64];
    std::snprintf(details, sizeof details, "Error Code %i\nDescription: ", error.code);
    core::prompt().message(
        "Error reading CD ROM sector " + std::to_string(lba) + ":\n" + details + error.description,
        "", core::UserPrompt::Icon::Error);
    return false;
}

}  // namespace cd
