#pragma once

#include <string>

#include "core/Obj.h"
#include "transcoder/CMyFFMpeg.h"

namespace mffmpg {

// The engine the program uses: numbered, with an endpoint named by the number, progress
// steps and the overwrite question sent to "DialogExport", stopped by the process-wide flag.
class CMyFFMpegImpl : public CMyFFMpeg {
public:
    // -1 takes the next number of a process-wide counter (first 1).
    explicit CMyFFMpegImpl(int instance);
    ~CMyFFMpegImpl() override;

    // Sends one "SET_FILE_PROGRESS" per percent of the combined input size.
    void ReportProgress(double bytes) override;
    // Asks "DialogExport" with "OVERWRITE_FILE" and waits for the reply (no when stopped).
    bool AskOverwrite(const std::string& path) override;

    int Instance() const { return instance_; }
    // The endpoint's name: the instance number in decimal.
    std::string EndpointName() const { return endpoint_.nameOf(); }
    // "ffmpeg2pass" followed by the instance number.
    const std::string& PassLogBase() const { return passLogBase_; }

private:
    int instance_;
    std::string passLogBase_;
    msg::Obj endpoint_;
    double progress_ = 0.0;
};

// Appends "Format: ...", "Video: ..."/"Audio: ..." and "Duration: ..." lines ("\r\n") for
// `path` to `text`; false when the file cannot be opened.
bool DescribeFile(const std::string& path, std::string& text);

}  // namespace mffmpg
