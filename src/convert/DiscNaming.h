#pragma once

#include <map>
#include <string>
#include <vector>

#include "cd/lookup/LookupConfig.h"
#include "export/ItemRows.h"
#include "media/CoverPicture.h"

namespace convert {

// The drives and disc images of a command line, each read as a disc session: its tracks become
// rows, and the disc's cover, when one is found, goes beside the extracted tracks as
// "Folder.jpg" and into the extracted files.
class DiscNaming {
public:
    explicit DiscNaming(cd::LookupConfig config) : config_(std::move(config)) {}

    // True when the argument names a drive (an optical drive or a CUE sheet).
    static bool isDrive(const std::string& argument);

    // Reads the disc in `drive` and appends one row per track; false (reason on standard
    // error, counted) when it holds no readable audio CD.
    bool addDisc(const std::string& drive, exporter::ItemRows& rows);

    // Saves the cover as `folder` + "/Folder.jpg", 200 pixels wide; false when no single
    // cover was found or saving failed.
    bool saveCover(const std::string& folder) const;

    // The covers found, as they came, by drive: embedded in the files extracted from the disc.
    const std::map<std::string, std::vector<unsigned char>>& coverPictures() const {
        return pictures_;
    }

    int errors() const { return errors_; }

private:
    cd::LookupConfig config_;
    std::vector<media::CoverPicture> covers_;
    std::map<std::string, std::vector<unsigned char>> pictures_;
    int errors_ = 0;
};

}  // namespace convert
