#include "cd/CdioDevice.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/memory.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <discid/discid.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "cd/CDDrives.h"
#include "cd/ImageDevice.h"
#include "core/Diagnostics.h"

namespace cd {

bool CdDevice::readDiscIdToc(Toc& discToc) {
    Toc full;
    if (!readToc(full)) return false;
    discToc = audioSessionOf(full);
    return discToc.isValid();
}

std::unique_ptr<CdDevice> openCdDevice(const std::string& drive) {
    if (drive.empty()) return nullptr;
    if (hasDiscImageExtension(drive)) {
        std::string error;
        auto image = ImageDevice::open(drive, error);
        if (!image) core::warning("cd::openCdDevice", __LINE__, error);
        return image;
    }
    return CdioDevice::open(drive);
}

namespace {

// libcdio's complaints become ordinary diagnostics lines instead of its own stderr text.
void logCdio(cdio_log_level_t level, const char* message) {
    if (level == CDIO_LOG_WARN) core::warning("libcdio", 0, message ? message : "");
    if (level >= CDIO_LOG_ERROR) core::error("libcdio", 0, message ? message : "");
}

}  // namespace

void initCdio() {
    // libcdio's driver table is set up once; its first use must not race.
    static std::once_flag once;
    std::call_once(once, [] {
        cdio_log_set_handler(logCdio);
        cdio_init();
    });
}

std::unique_ptr<CdioDevice> CdioDevice::open(const std::string& devicePath, bool imagesToo) {
    initCdio();
    CdIo_t* cdio = cdio_open(devicePath.c_str(), imagesToo ? DRIVER_UNKNOWN : DRIVER_DEVICE);
    if (!cdio) return nullptr;
    std::unique_ptr<CdioDevice> device(new CdioDevice);
    device->path_ = devicePath;
    device->cdio_ = cdio;
    return device;
}

CdioDevice::~CdioDevice() {
    if (cdio_) cdio_destroy(cdio_);
}

bool CdioDevice::readToc(Toc& full) {
    full = {};
    track_t first = cdio_get_first_track_num(cdio_);
    track_t last = cdio_get_last_track_num(cdio_);
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first < 1 || last < first ||
        last > kMaxTracks)
        return false;
    full.first = first;
    full.last = last;
    for (int t = first; t <= last; ++t) {
        lba_t lba = cdio_get_track_lba(cdio_, static_cast<track_t>(t));
        if (lba == CDIO_INVALID_LBA) return false;
        full.offsets[t] = lba;
        std::uint8_t control = 0;
        if (cdio_get_track_format(cdio_, static_cast<track_t>(t)) != TRACK_FORMAT_AUDIO)
            control |= kControlData;
        if (cdio_get_track_channels(cdio_, static_cast<track_t>(t)) == 4)
            control |= kControlFourChannel;
        if (cdio_get_track_copy_permit(cdio_, static_cast<track_t>(t)) == CDIO_TRACK_FLAG_TRUE)
            control |= kControlCopyPermitted;
        if (cdio_get_track_preemphasis(cdio_, static_cast<track_t>(t)) == CDIO_TRACK_FLAG_TRUE)
            control |= kControlPreEmphasis;
        full.control[t] = control;
    }
    lba_t leadOut = cdio_get_track_lba(cdio_, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LBA) return false;
    full.offsets[0] = leadOut;
    return full.isValid();
}

bool CdioDevice::readDiscIdToc(Toc& discToc) {
    std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
    if (!disc || !discid_read_sparse(disc.get(), path_.c_str(), 0)) return false;
    Toc full;
    if (!readToc(full)) return false;
    discToc = {};
    discToc.first = discid_get_first_track_num(disc.get());
    discToc.last = discid_get_last_track_num(disc.get());
    if (discToc.first < 1 || discToc.last < discToc.first || discToc.last > kMaxTracks)
        return false;
    for (int t = discToc.first; t <= discToc.last; ++t) {
        discToc.offsets[t] = discid_get_track_offset(disc.get(), t);
        discToc.control[t] = full.control[t];
    }
    discToc.offsets[0] = discid_get_sectors(disc.get());
    return discToc.isValid();
}

bool CdioDevice::mediaPresent() {
    return mmc_test_unit_ready(cdio_, 0) == DRIVER_OP_SUCCESS;
}

bool CdioDevice::setTrayLocked(bool locked) {
    return mmc_prevent_allow_medium_removal(cdio_, false, locked, 0) == DRIVER_OP_SUCCESS;
}

int CdioDevice::readCdText(unsigned char* buffer, int size) {
    if (size <= 0) return -1;
    // libcdio asks the drive for the whole reply, sized by its own length word.
    std::unique_ptr<std::uint8_t, void (*)(void*)> reply(cdio_get_cdtext_raw(cdio_), cdio_free);
    if (!reply) return -1;
    int length = ((reply.get()[0] << 8) | reply.get()[1]) + 2;
    int n = length < size ? length : size;
    std::memcpy(buffer, reply.get(), static_cast<std::size_t>(n));
    return n;
}

bool CdioDevice::readAudio(std::int32_t lba, int count, unsigned char* buffer, DeviceError& error) {
    driver_return_code_t rc =
        cdio_read_audio_sectors(cdio_, buffer, lba, static_cast<std::uint32_t>(count));
    if (rc == DRIVER_OP_SUCCESS) return true;
    error = {static_cast<int>(rc), cdio_driver_errmsg(rc)};
    return false;
}

}  // namespace cd
