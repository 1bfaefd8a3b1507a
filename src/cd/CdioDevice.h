#pragma once

#include <memory>
#include <string>

#include "cd/CdDevice.h"

typedef struct _CdIo CdIo_t;

namespace cd {

// Sets up libcdio once per process; safe from any thread.
void initCdio();

// A real optical drive through libcdio.
class CdioDevice : public CdDevice {
public:
    // Null when the device cannot be opened. `imagesToo` lets libcdio open disc image files
    // with its own readers as well, which checks this backend without a drive.
    static std::unique_ptr<CdioDevice> open(const std::string& devicePath, bool imagesToo = false);
    ~CdioDevice() override;

    bool readToc(Toc& full) override;
    bool readDiscIdToc(Toc& discToc) override;
    bool mediaPresent() override;
    bool setTrayLocked(bool locked) override;
    int readCdText(unsigned char* buffer, int size) override;
    bool readAudio(std::int32_t lba, int count, unsigned char* buffer, DeviceError& error) override;

private:
    CdioDevice() = default;

    std::string path_;
    CdIo_t* cdio_ = nullptr;
};

}  // namespace cd
