#include "cd/ImageDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cd/CdText.h"

namespace cd {
namespace {

// A drive's CD-Text reply holds at most 8 blocks of 256 packs behind its header.
constexpr std::streamoff kMaxCdTextBytes = kCdTextHeaderBytes + 8 * 256 * kCdTextPackBytes;

DeviceError errnoError(int code) {
    return {code, std::strerror(code)};
}

// The CD-Text file as a drive would answer: header and packs. Files made of packs alone get a
// header; one trailing zero byte, as some writers leave, is dropped. Empty when malformed.
std::vector<unsigned char> cdTextReply(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size <= 0 || size > kMaxCdTextBytes + 1) return {};
    in.seekg(0);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    auto n = bytes.size();
    if (n % kCdTextPackBytes != 0 && (n - kCdTextHeaderBytes) % kCdTextPackBytes != 0 &&
        bytes.back() == 0)
        bytes.pop_back();
    n = bytes.size();
    if (n % kCdTextPackBytes == 0) {
        std::size_t length = n + 2;
        if (length > 0xFFFF) return {};
        std::vector<unsigned char> reply{static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length & 0xFF), 0, 0};
        reply.insert(reply.end(), bytes.begin(), bytes.end());
        return reply;
    }
    if (n >= kCdTextHeaderBytes && (n - kCdTextHeaderBytes) % kCdTextPackBytes == 0) return bytes;
    return {};
}

}  // namespace

std::unique_ptr<ImageDevice> ImageDevice::open(const std::string& cuePath, std::string& error) {
    std::unique_ptr<ImageDevice> device(new ImageDevice);
    if (!loadCueSheet(cuePath, device->sheet_, error)) return nullptr;
    for (const auto& file : device->sheet_.files) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + file + ": " + std::strerror(errno);
            return nullptr;
        }
        device->fds_.push_back(fd);
    }
    return device;
}

ImageDevice::~ImageDevice() {
    for (int fd : fds_) ::close(fd);
}

bool ImageDevice::readToc(Toc& full) {
    full = sheet_.toc();
    return full.isValid();
}

bool ImageDevice::mediaPresent() {
    struct stat st {};
    return ::stat(sheet_.path.c_str(), &st) == 0;
}

bool ImageDevice::setTrayLocked(bool) {
    return true;
}

int ImageDevice::readCdText(unsigned char* buffer, int size) {
    if (size < 0) return -1;
    // A CDTEXTFILE holds the disc's own packs; without one, the sheet's TITLE and PERFORMER
    // lines are what a disc burnt from it would carry.
    std::vector<unsigned char> reply;
    if (!sheet_.cdTextFile.empty()) {
        reply = cdTextReply(sheet_.cdTextFile);
    } else if (!sheet_.tracks.empty()) {
        std::vector<std::vector<std::string>> texts(sheet_.texts.begin(), sheet_.texts.end());
        reply = encodeCdText(texts, sheet_.tracks.front().number, sheet_.tracks.back().number);
    }
    if (reply.empty()) return -1;
    auto n = std::min<std::size_t>(reply.size(), static_cast<std::size_t>(size));
    std::copy_n(reply.begin(), n, buffer);
    return static_cast<int>(n);
}

bool ImageDevice::readAudio(std::int32_t lba, int count, unsigned char* buffer,
                            DeviceError& error) {
    while (count > 0) {
        const CueSheet::Track* track = sheet_.trackAt(lba);
        if (!track || lba < 0 || lba >= sheet_.leadOut) {
            error = errnoError(EINVAL);
            return false;
        }
        if ((track->control & kControlData) || track->sectorBytes != kRawSectorBytes) {
            error = errnoError(EIO);
            return false;
        }
        std::int32_t storedEnd = track->storedStart + track->storedCount;
        std::int32_t run;
        if (lba < track->storedStart || lba >= storedEnd) {
            // Pregap and postgap sectors are not in the file: they are silence.
            std::int32_t gapEnd = lba < track->storedStart ? track->storedStart : track->regionEnd;
            run = std::min<std::int32_t>(count, gapEnd - lba);
            std::memset(buffer, 0, static_cast<std::size_t>(run) * kRawSectorBytes);
        } else {
            run = std::min<std::int32_t>(count, storedEnd - lba);
            std::size_t bytes = static_cast<std::size_t>(run) * kRawSectorBytes;
            off_t offset =
                track->fileOffset + static_cast<off_t>(lba - track->storedStart) * kRawSectorBytes;
            std::size_t done = 0;
            while (done < bytes) {
                ssize_t got = ::pread(fds_[track->file], buffer + done, bytes - done,
                                      offset + static_cast<off_t>(done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    error = errnoError(got < 0 ? errno : EIO);
                    return false;
                }
                done += static_cast<std::size_t>(got);
            }
        }
        if (run <= 0) {
            error = errnoError(EIO);
            return false;
        }
        buffer += static_cast<std::size_t>(run) * kRawSectorBytes;
        lba += run;
        count -= run;
    }
    return true;
}

}  // namespace cd
