#pragma once

#include <map>
#include <string>

namespace core {

// The keyed text table of user-visible message texts: built-in defaults, or loaded from a
// file of "#"-delimited tokens (key, then text). Filled before its reader starts; read-only
// afterwards.
class FileConfig {
public:
    // Empties the table and reads `path` byte by byte. False only when the file cannot be
    // opened; a parse stop keeps what was read so far and still returns true.
    bool load(const std::string& path);

    // The stored text, or an empty text when the key is absent.
    const std::string& lookup(const std::string& key) const;

    // Puts the built-in entries into the table.
    void fillDefaults();

    std::size_t size() const { return table_.size(); }

private:
    std::map<std::string, std::string> table_;
    const std::string empty_;
};

}  // namespace core
