#pragma once

#include <string>
#include <vector>

namespace msg {
class Obj;
}

namespace app {

// What the pending-argument step needs of the main window and its pages. Texts are UTF-8.
class PageSet {
public:
    virtual ~PageSet() = default;

    virtual void showMaximized() = 0;
    // The index (tab position) of the page that reports `name`, or -1.
    virtual int findPage(const std::string& name) = 0;
    virtual void selectPage(int index) = 0;
    // The page's own endpoint, for direct posts; null when it has none.
    virtual msg::Obj* pageEndpoint(int index) = 0;
    // Opens a list file on the page that owns its type: 1 loaded, 0 not a list file of a known
    // type, -1 failed to load.
    virtual int openList(const std::string& path) = 0;
    // Adds media files to the page's list.
    virtual void addMediaFiles(int index, const std::vector<std::string>& paths) = 0;
};

}  // namespace app
