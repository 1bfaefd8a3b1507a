#include "export/TemporaryOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>

namespace exporter {
namespace {

constexpr char kPrefix[] = ".rezevud-";
constexpr std::size_t kPrefixSize = sizeof kPrefix - 1;
constexpr std::size_t kUniqueSize = 8;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::atomic<bool> unnamedAllowed{true};

// The uncommitted hidden temporaries of the process. Committing and removing happen under the
// lock, so a program ending on a signal either sees a file renamed whole or deletes it.
struct Registry {
    std::mutex lock;
    std::set<std::string> paths;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string folderPrefix(const std::string& folder) {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix + kPrefix;
}

std::string uniqueName(const std::string& folder, const std::string& extension) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name = folderPrefix(folder);
    for (std::size_t i = 0; i < kUniqueSize; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name + extension;
}

// A name that one of our hidden temporaries may have: the prefix, eight letters or digits, and
// an extension.
bool isTemporaryName(const char* name) {
    if (std::strncmp(name, kPrefix, kPrefixSize) != 0) return false;
    const char* unique = name + kPrefixSize;
    for (std::size_t i = 0; i < kUniqueSize; ++i)
        if (!unique[i] || !std::strchr(kLetters, unique[i])) return false;
    return unique[kUniqueSize] == '.';
}

// True when `path` still names the file open as `fd`.
bool namesFile(const std::string& path, int fd) {
    struct stat named {
    }, open{};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Moves `from` onto `to` unless `to` exists. Falls back where the file system lacks
// RENAME_NOREPLACE: a hard link, and where there are none, an exclusive claim of the name.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0) return errno;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    const int error = errno;
    ::unlink(to.c_str());
    return error;
}

}  // namespace

bool TemporaryOutput::create(const std::string& folder, const std::string& extension,
                             std::string& error) {
    remove();
    error.clear();
    folder_ = folder.empty() ? std::string(".") : folder;
    extension_ = extension;
    if (unnamedAllowed && createUnnamed(folder_, error)) return true;
    return error.empty() && createHidden(folder_, error);
}

// False with `error` empty where there are no unnamed files here: the caller falls back.
bool TemporaryOutput::createUnnamed(const std::string& folder, std::string& error) {
    // Created as any output is (0666 less the umask); linkable, so no O_EXCL.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EOPNOTSUPP: this file system; EISDIR or EINVAL: a kernel without them.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) error = std::strerror(errno);
        return false;
    }
    // The writers open it again by this name, which works only while /proc is there.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::access(path.c_str(), W_OK) != 0) {
        ::close(fd);
        return false;
    }
    // Held by its descriptor, so that the hidden name a replacing commit gives it for a moment is
    // never taken for a stale one.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    unnamed_ = true;
    path_ = std::move(path);
    return true;
}

bool TemporaryOutput::createHidden(const std::string& folder, std::string& error) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = uniqueName(folder, extension_);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        // Another job's sweep may have taken the file before the lock: then try another name.
        ::flock(fd, LOCK_EX);
        if (!namesFile(name, fd)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        unnamed_ = false;
        path_ = std::move(name);
        r.paths.insert(path_);
        return true;
    }
    error = std::strerror(errno);
    return false;
}

TemporaryOutput::~TemporaryOutput() {
    remove();
}

void TemporaryOutput::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

void TemporaryOutput::remove() {
    if (path_.empty()) return;
    if (unnamed_) return close();
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Unlinked before the descriptor lets go of the lock, so no sweep meets it unlocked.
    ::unlink(path_.c_str());
    r.paths.erase(path_);
    close();
}

int TemporaryOutput::commit(const std::string& target, bool replace) {
    if (path_.empty()) return ENOENT;
    // A file that takes its name is on the disk first: a power cut never leaves it empty.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) return errno;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    int result = 0;
    if (unnamed_) {
        if (!replace) {
            if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
                result = errno;
        } else {
            // A link cannot replace: a hidden name first, then renamed over the target. The
            // file is whole, and locked by fd_ until the rename, should a sweep meet it.
            std::string hidden;
            result = EEXIST;
            for (int attempt = 0; attempt < 100 && result == EEXIST; ++attempt) {
                hidden = uniqueName(folder_, extension_);
                result = ::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, hidden.c_str(),
                                  AT_SYMLINK_FOLLOW) == 0
                             ? 0
                             : errno;
            }
            if (result == 0 && ::rename(hidden.c_str(), target.c_str()) != 0) {
                result = errno;
                ::unlink(hidden.c_str());
                // Once linked, the file can never be linked again: it is gone.
                close();
                return result;
            }
        }
    } else if (replace) {
        result = ::rename(path_.c_str(), target.c_str()) == 0 ? 0 : errno;
    } else {
        result = renameNoReplace(path_, target);
    }
    if (result == 0) {
        r.paths.erase(path_);
        close();
    }
    return result;
}

void removeStaleTemporaries(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name)) continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat open {
        }, named{};
        // Removed only while we hold its lock: a live writer holds it for as long as it writes.
        // Where the file system has no locks nothing can be told, and nothing is removed.
        if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && open.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
}

void removeAllTemporaryOutputs() {
    Registry& r = registry();
    r.lock.lock();  // held until the program ends: nothing is committed after this
    for (const std::string& path : r.paths) ::unlink(path.c_str());
    r.paths.clear();
}

void allowUnnamedTemporaries(bool allowed) {
    unnamedAllowed = allowed;
}

}  // namespace exporter
