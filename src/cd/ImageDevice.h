#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cd/CdDevice.h"
#include "cd/CueSheet.h"

namespace cd {

// A CUE/BIN disc image standing in for a drive with a disc in it.
class ImageDevice : public CdDevice {
public:
    // Null, with `error` saying why, when the sheet or one of its data files cannot be read.
    static std::unique_ptr<ImageDevice> open(const std::string& cuePath, std::string& error);
    ~ImageDevice() override;

    bool readToc(Toc& full) override;
    bool mediaPresent() override;
    bool setTrayLocked(bool locked) override;
    int readCdText(unsigned char* buffer, int size) override;
    bool readAudio(std::int32_t lba, int count, unsigned char* buffer, DeviceError& error) override;

    const CueSheet& sheet() const { return sheet_; }

private:
    ImageDevice() = default;

    CueSheet sheet_;
    std::vector<int> fds_;  // one per data file
};

}  // namespace cd
