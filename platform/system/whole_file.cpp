#include "platform/system/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestravo {
namespace {

// A new settings file is readable by everyone, writable by its owner.
constexpr mode_t NEW_FILE_MODE = 0644;
// Links are followed this many times at most, as the kernel does, so that a loop ends.
constexpr int MAX_LINK_HOPS = 40;
// A named temporary file is "<file>.tmp-<process id>-<anything>".
constexpr std::string_view TEMPORARY_MARK = ".tmp-";

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting whether the last buffered write reached the file.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool writeAll(int fd, const std::string& contents) {
    std::size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write must replace: the final target of a chain of symbolic links rather than
// a link, whether or not that target exists yet. Empty for a loop or an unreadable link.
std::string replacedPath(const char* path) {
    std::string current = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        char target[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0) {
            return errno == EINVAL || errno == ENOENT ? current : std::string();
        }
        if (static_cast<std::size_t>(length) >= sizeof target) {
            return {};
        }
        std::string next(target, static_cast<std::size_t>(length));
        current =
            next.starts_with('/') || folderOf(current) == "." ? next : folderOf(current) + next;
    }
    return {};
}

// A file without any write bit, or one this user may not write, is read-only; a missing file
// is not.
bool isReadOnly(const std::string& path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// The new file gets the old one's owner and group, so that a run as root (which may write any
// user's file) leaves the file to its user. Only root can give a file away: anyone else keeps
// at least the old group where they belong to it.
bool keepOwner(int fd, const struct stat& old) {
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) {
        return true;
    }
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) {
        return true;
    }
    if (::geteuid() == 0) {
        return false;
    }
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return true;
}

// Removes the named temporary files of this file that a killed process left behind: those
// whose process no longer runs.
void removeStaleTemporaries(const std::string& target) {
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (folder == nullptr) {
        return;
    }
    const std::string prefix = nameOf(target) + std::string(TEMPORARY_MARK);
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name(entry->d_name);
        if (!name.starts_with(prefix)) {
            continue;
        }
        char* end = nullptr;
        long process = std::strtol(entry->d_name + prefix.size(), &end, 10);
        if (end != entry->d_name + prefix.size() && *end == '-' && process > 0 &&
            ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + std::string(TEMPORARY_MARK) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// An unnamed temporary file in the target's folder: a process killed while writing it leaves
// nothing behind. Where the file system has no unnamed files, a named one, which
// removeStaleTemporaries clears up after a kill.
int openTemporary(const std::string& target, std::string* namedPath) {
    namedPath->clear();
    // The unnamed file is named through /proc, which a chroot may lack.
    if (::access("/proc/self/fd", X_OK) == 0) {
        int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            return fd;
        }
    }
    *namedPath = temporaryName(target) + "-XXXXXX";
    return ::mkostemp(namedPath->data(), O_CLOEXEC);
}

// Gives a written unnamed file a name next to the target, for the rename.
bool nameTemporary(int fd, std::string* namedPath) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(*namedPath);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *namedPath = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

}  // namespace

ReadResult readWholeFile(const char* path, std::string& contents, std::size_t limit) {
    contents.clear();
    // Non-blocking, so that a named pipe in place of the file cannot hang the reader.
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ReadResult::Failed;
    }
    if (static_cast<std::size_t>(info.st_size) > limit) {
        return ReadResult::TooLarge;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ReadResult::Failed;
        }
        if (n == 0) {
            return ReadResult::Read;
        }
        contents.append(chunk, static_cast<std::size_t>(n));
        if (contents.size() > limit) {  // it grew while being read
            contents.clear();
            return ReadResult::TooLarge;
        }
    }
}

bool replaceWholeFile(const char* path, const std::string& contents) {
    std::string target = replacedPath(path);
    if (target.empty()) {
        return false;
    }
    struct stat old {};
    mode_t mode = NEW_FILE_MODE;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (isReadOnly(target, old)) {
            errno = EACCES;
            return false;
        }
        mode = old.st_mode & 07777;
    }
    removeStaleTemporaries(target);

    std::string temporary;
    FileDescriptor file(openTemporary(target, &temporary));
    if (file.get() < 0) {
        return false;
    }
    bool written = writeAll(file.get(), contents) && (!replacing || keepOwner(file.get(), old)) &&
                   ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0;
    if (written && temporary.empty()) {
        temporary = target;
        written = nameTemporary(file.get(), &temporary);
        if (!written) {
            temporary.clear();
        }
    }
    written = file.close() && written;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        return false;
    }
    return true;
}

}  // namespace kestravo
