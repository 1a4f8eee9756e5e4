/*
 * Writes the video's bytes to a file opened with POSIX calls, through an AVIOContext whose write
 * and seek callbacks act on that descriptor. Each callback keeps the first failure, with the
 * system's reason, for failure() to report. stillInPlace compares the file the path names now with
 * the open one. close flushes the AVIO buffer before closing the descriptor, and the destructor
 * calls close before it frees the buffer and the context.
 */
#include "platform/saver/video_file_output.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestravo {

namespace {
constexpr int kBufferBytes = 1 << 16;
}  // namespace

std::unique_ptr<VideoFileOutput> VideoFileOutput::create(const std::string& path,
                                                         std::string* why) {
    // O_TRUNC empties a file that is already there, and O_CLOEXEC keeps the descriptor out of any
    // process started later.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<VideoFileOutput> output(new VideoFileOutput(path, fd));
    // The context takes this buffer; if the context cannot be made, the buffer is freed here
    // instead.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer != nullptr) {
        output->io_ = avio_alloc_context(buffer, kBufferBytes, 1, output.get(), nullptr,
                                         &VideoFileOutput::writePacket, &VideoFileOutput::seek);
    }
    if (output->io_ == nullptr) {
        av_free(buffer);
        *why = "out of memory for " + path;
        return nullptr;
    }
    // The muxers go back to fill in sizes and indexes once they are known.
    output->io_->seekable = AVIO_SEEKABLE_NORMAL;
    return output;
}

VideoFileOutput::VideoFileOutput(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

VideoFileOutput::~VideoFileOutput() {
    // Closing first flushes what is still buffered while io_ still exists.
    close();
    if (io_ != nullptr) {
        // Frees io_->buffer rather than the buffer given at creation, since AVIO may replace its
        // buffer with another.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

int VideoFileOutput::writePacket(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<VideoFileOutput*>(opaque);
    int left = size;
    // write may take fewer bytes than asked: with 65536 bytes, if it takes 40000, the loop writes
    // the other 25536. EINTR retries, and a write of 0 bytes counts as a full disk.
    while (left > 0) {
        ssize_t written = write(self->fd_, data, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            int error = written < 0 ? errno : ENOSPC;
            errno = error;
            self->fail("cannot write");
            return AVERROR(error);
        }
        data += written;
        left -= static_cast<int>(written);
    }
    return size;
}

std::int64_t VideoFileOutput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<VideoFileOutput*>(opaque);
    // AVSEEK_SIZE asks for the file's size without moving; fstat answers it.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return fstat(self->fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size)
                                            : AVERROR(errno);
    }
    // The AVSEEK_FORCE bit is cleared so that whence is a plain SEEK_SET, SEEK_CUR or SEEK_END for
    // lseek.
    off_t at = lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) {
        int error = errno;
        self->fail("cannot seek in");
        return AVERROR(error);
    }
    return at;
}

// Only the first failure is kept; errno must still hold its cause here, so writePacket sets errno
// again before calling.
void VideoFileOutput::fail(const char* what) {
    if (failure_.empty()) {
        failure_ = std::string(what) + " " + path_ + ": " + std::strerror(errno);
    }
}

// Device and inode must match: false after close, or once the path is removed, renamed or names
// another file.
bool VideoFileOutput::stillInPlace() const {
    struct stat named {
    }, open{};
    return fd_ >= 0 && stat(path_.c_str(), &named) == 0 && fstat(fd_, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool VideoFileOutput::close() {
    // A second call, such as the destructor's after an explicit close, only repeats the result.
    if (fd_ < 0) {
        return failure_.empty();
    }
    if (io_ != nullptr) {
        avio_flush(io_);
    }
    if (::close(fd_) != 0) {
        fail("cannot close");
    }
    // The descriptor is dropped even when close failed, so it is never closed twice.
    fd_ = -1;
    return failure_.empty();
}

}  // namespace kestravo
