#include "core/FileConfig.h"

#include <cstdio>
#include <memory>

#include "core/Diagnostics.h"

namespace core {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Bytes of a text table; a byte 0x00 or 0xFF ends the file for good, as the real end does.
class Bytes {
public:
    explicit Bytes(std::FILE* f) : file_(f) {}

    int next() {
        if (ended_) return EOF;
        int c = std::fgetc(file_);
        if (c == EOF || c == 0x00 || c == 0xFF) {
            ended_ = true;
            return EOF;
        }
        return c;
    }

    // Skips through the next "#", then collects up to the following "#" (consumed). Whatever
    // stands between tokens is ignored; a token cut short by the end is returned as read.
    std::string token() {
        int c;
        while ((c = next()) != EOF && c != '#') {
        }
        std::string text;
        if (c == EOF) return text;
        while ((c = next()) != EOF && c != '#') text.push_back(static_cast<char>(c));
        return text;
    }

private:
    std::FILE* file_;
    bool ended_ = false;
};

}  // namespace

bool FileConfig::load(const std::string& path) {
    table_.clear();
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error("FileConfig::load", __LINE__, "Error reading file: " + path);
        return false;
    }
    Bytes bytes(file.get());
    for (;;) {
        std::string key = bytes.token();
        if (key.empty()) return true;
        std::string text = bytes.token();
        if (text.empty()) {
            warning("FileConfig::load", __LINE__,
                    "Error parsing " + path + ", ignoring the name " + key);
            return true;
        }
        table_[key] = std::move(text);
    }
}

const std::string& FileConfig::lookup(const std::string& key) const {
    auto it = table_.find(key);
    return it == table_.end() ? empty_ : it->second;
}

void FileConfig::fillDefaults() {
    table_["New version"] = "New version";
    table_["NewVersionMSG1"] = "A new version of ";
    table_["NewVersionMSG2"] = " is released\r\n you want download it now?";
    table_["ErrorOpenBrowser"] = "Error opening your browser\r\nrun it manually and go to '";
}

}  // namespace core
