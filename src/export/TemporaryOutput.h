#pragma once

#include <string>

namespace exporter {

// An output being written, which appears under its final name only when whole (commit).
// Where the file system allows, the file has no name at all until then, so that a process that
// is killed leaves nothing behind. Elsewhere it is a hidden, uniquely named file in the folder
// of its final name, locked while it is written; removeStaleTemporaries() takes away those whose
// writer has gone. Either way it goes when it is dropped uncommitted.
class TemporaryOutput {
public:
    // Creates the file in `folder`; false with `error` set to the system's reason when it cannot.
    bool create(const std::string& folder, const std::string& extension, std::string& error);
    ~TemporaryOutput();
    TemporaryOutput() = default;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // The name to write and read the file by, for as long as it lives; it need not end in the
    // extension (an unnamed file is reached through /proc/self/fd).
    const std::string& path() const { return path_; }
    bool isUnnamed() const { return unnamed_; }

    // Puts the written data on the disk and gives the file the name `target`. Without `replace`
    // an existing target is never replaced: the result is then EEXIST, and the caller may ask
    // and commit again with `replace`. 0 or an errno value.
    int commit(const std::string& target, bool replace);

    // Deletes the file now (no-op once committed or removed).
    void remove();

private:
    bool createUnnamed(const std::string& folder, std::string& error);
    bool createHidden(const std::string& folder, std::string& error);
    void close();

    int fd_ = -1;  // an unnamed file lives by it; a hidden one is locked through it
    bool unnamed_ = false;
    std::string folder_;
    std::string extension_;
    std::string path_;
};

// Deletes the hidden temporary outputs of ours in `folder` that no live writer holds: those of
// a process that was killed, or of an older version. Files of other users are left alone.
void removeStaleTemporaries(const std::string& folder);

// Deletes every uncommitted hidden temporary output of the process and keeps any output from
// being committed afterwards; for a program that is about to end on a signal (unnamed ones go
// with the process).
void removeAllTemporaryOutputs();

// For tests: whether unnamed files are tried at all (they are unless this says otherwise), as
// on a file system that refuses them.
void allowUnnamedTemporaries(bool allowed);

}  // namespace exporter
