// Writes PNG files on a thread of its own, so that the next frame renders while the last one
// is encoded and written. At most one picture waits; a new one waits for its turn.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/types.h"

namespace kestravo {

class PngWriterThread {
  public:
    PngWriterThread();
    PngWriterThread(const PngWriterThread&) = delete;
    PngWriterThread& operator=(const PngWriterThread&) = delete;
    // Writes what is queued, then ends the thread.
    ~PngWriterThread();

    // Queues a picture of width * height pixels, top row first.
    void write(std::string path, std::vector<D3DCOLOR> pixels, int width, int height);
    // Waits until every queued picture is written; false when any could not be (each is
    // named on stderr).
    bool finish();
    // Whether a picture could not be written so far, without waiting.
    bool failedSoFar();

  private:
    struct Picture {
        std::string path;
        std::vector<D3DCOLOR> pixels;
        int width = 0, height = 0;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Picture> waiting_;  // at most one
    bool writing_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace kestravo
