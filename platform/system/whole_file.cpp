#include "platform/system/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kestravo {
namespace {

// A new settings file is readable by everyone, writable by its owner.
constexpr mode_t NEW_FILE_MODE = 0644;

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

// The file a write must replace: the target of a symbolic link rather than the link.
std::string replacedPath(const char* path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (::lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(path, resolved)) {
        return resolved;
    }
    return path;
}

}  // namespace

ReadResult readWholeFile(const char* path, std::string& contents) {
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
    }
}

bool replaceWholeFile(const char* path, const std::string& contents) {
    std::string target = replacedPath(path);
    struct stat old {};
    mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NEW_FILE_MODE;

    std::string temporary = target + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return false;
    }
    bool written = writeAll(file.get(), contents) && ::fchmod(file.get(), mode) == 0 &&
                   ::fsync(file.get()) == 0;
    written = file.close() && written;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kestravo
