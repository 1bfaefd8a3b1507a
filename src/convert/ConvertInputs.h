#pragma once

#include <set>
#include <string>
#include <vector>

#include "export/ItemRows.h"
#include "export/ListFile.h"
#include "export/MediaPaths.h"

namespace convert {

// The rows of a conversion gathered from the command line, as the converter page would list
// them: media files (tags read from each), folders walked recursively (supported extensions
// only), ".cda" track paths and list files (".vovaru", ".viruv", their rows as saved).
class ConvertInputs {
public:
    // `supportedExtensions`: lower-case extensions without the dot.
    explicit ConvertInputs(std::set<std::string> supportedExtensions);

    // Adds one argument; false (with the reason on standard error) when it gives nothing.
    bool add(const std::string& argument);

    exporter::ItemRows& rows() { return rows_; }
    int errors() const { return errors_; }

    // The extensions of the media library's input types, lower case.
    static std::set<std::string> libraryExtensions();

private:
    bool addFile(const std::string& path);
    bool addFolder(const std::string& path);
    bool addList(const std::string& path);
    void addMedia(const std::string& path);
    bool fail(const std::string& text);

    exporter::ExtensionFilter supported_;
    std::set<std::string> paths_;
    exporter::ItemRows rows_;
    int errors_ = 0;
};

}  // namespace convert
