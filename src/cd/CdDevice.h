#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cd/Toc.h"

namespace cd {

// Why a device request failed, for the user's message.
struct DeviceError {
    int code = 0;             // the system's or driver's error number
    std::string description;  // its text
};

// One drive's raw access: a real drive through libcdio or a CUE/BIN disc image.
// Each user opens its own; an object is used by one thread at a time.
class CdDevice {
public:
    virtual ~CdDevice() = default;

    // The full table of contents, data tracks included, with control nibbles.
    virtual bool readToc(Toc& full) = 0;
    // The TOC libdiscid reads from this drive (the audio session); images derive it from
    // their full TOC.
    virtual bool readDiscIdToc(Toc& discToc);
    // True when a disc is in the drive and ready.
    virtual bool mediaPresent() = 0;
    // Prevents (true) or allows (false) removing the disc.
    virtual bool setTrayLocked(bool locked) = 0;
    // The raw CD-Text reply (4-byte header: big-endian length of what follows it + 2, then
    // 18-byte packs), at most `size` bytes into `buffer`. The number of bytes placed, or -1
    // when the disc has no CD-Text or the request fails.
    virtual int readCdText(unsigned char* buffer, int size) = 0;
    // `count` raw 2352-byte audio sectors from logical block address `lba` into `buffer`.
    virtual bool readAudio(std::int32_t lba, int count, unsigned char* buffer,
                           DeviceError& error) = 0;
};

// Opens the drive named `drive`: a disc image (a CUE sheet path) or a device path. Null when
// it cannot be opened (no such drive or image, unreadable image).
std::unique_ptr<CdDevice> openCdDevice(const std::string& drive);

}  // namespace cd
