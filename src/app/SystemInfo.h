#pragma once

namespace app {

// The system version code: which operating-system family the program runs on. Linux counts as
// the NT family; the code is injectable so that tests can exercise the older-system branches.
class SystemInfo {
public:
    // The code this platform reports: an NT-family workstation of version 6.
    static constexpr int kLinux = 29;

    explicit SystemInfo(int code = kLinux) : code_(code) {}

    // The raw code; 51 (Win32s) is read as 0 by every question below.
    int code() const { return code_; }
    int normalized() const { return code_ == 51 ? 0 : code_; }

    // Windows 98 or later, or any NT system: the imaging library may be loaded.
    bool imagingAvailable() const { return normalized() > 2; }
    // An NT-family system: the CD page, the CD handler and the extra input handlers.
    bool ntFamily() const { return normalized() > 5; }

private:
    int code_;
};

}  // namespace app
