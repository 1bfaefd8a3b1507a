#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace shell {

// An edit of a freedesktop "mimeapps.list" that keeps every byte it does not change, so that
// removing what was added gives back the file as it was. Values are ";"-separated lists of
// desktop-entry ids.
class MimeAppsList {
public:
    // Reads the file; a missing file reads as empty. False when it exists but cannot be read.
    bool load(const std::filesystem::path& file);
    // Writes the edited text back (atomically); an edit that leaves nothing deletes the file.
    bool save() const;

    // Puts `id` into the list of `type` in `group`: first (the default) or last (an added
    // association). A list that already holds it is left alone.
    void add(const std::string& group, const std::string& type, const std::string& id, bool first);
    // Takes `id` out of every list of `group`; a list left empty goes, and so does a group
    // left without lines.
    void removeEverywhere(const std::string& group, const std::string& id);

    // The ids listed for `type` in `group`.
    std::vector<std::string> list(const std::string& group, const std::string& type) const;
    const std::string& text() const { return text_; }

private:
    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);

    std::filesystem::path file_;
    std::string text_;
};

}  // namespace shell
