// The video's file on disk, written through FFmpeg's I/O callbacks rather than its own file
// protocol: a failed write keeps the system's reason (a full disk says so), and a file that
// is removed or moved away while it is written is noticed instead of filling an unnamed file.
#pragma once

#include <memory>
#include <string>

struct AVIOContext;

namespace kestravo {

class VideoFileOutput {
  public:
    // Creates (or empties) the file; null with the reason when it cannot.
    static std::unique_ptr<VideoFileOutput> create(const std::string& path, std::string* why);
    ~VideoFileOutput();
    VideoFileOutput(const VideoFileOutput&) = delete;
    VideoFileOutput& operator=(const VideoFileOutput&) = delete;

    AVIOContext* io() const { return io_; }
    const std::string& path() const { return path_; }

    // Why the first write or seek failed; empty while none has.
    const std::string& failure() const { return failure_; }
    // False once the path no longer names the file being written.
    bool stillInPlace() const;
    // Writes what is buffered and closes the file; false (with failure() set) when that fails.
    bool close();

  private:
    VideoFileOutput(std::string path, int fd);
    static int writePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    void fail(const char* what);

    std::string path_;
    int fd_;
    AVIOContext* io_ = nullptr;
    std::string failure_;
};

}  // namespace kestravo
