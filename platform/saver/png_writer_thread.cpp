/*
 * Runs one worker thread that writes queued PNG pictures outside the lock, so encoding overlaps
 * the caller's next frame. One mutex and one condition variable guard the one-slot queue and its
 * flags, and each change wakes all waiters.
 */
#include "platform/saver/png_writer_thread.h"

#include <cstdio>

#include "platform/saver/png_file.h"

namespace kestravo {

// thread_ is declared last, so the mutex and flags exist before run() starts.
PngWriterThread::PngWriterThread() : thread_([this] { run(); }) {}

PngWriterThread::~PngWriterThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PngWriterThread::write(std::string path, std::vector<D3DCOLOR> pixels, int width, int height) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks while a picture still waits, keeping at most one queued besides the one being
    // written.
    changed_.wait(lock, [this] { return waiting_.empty(); });
    waiting_.push_back(Picture{std::move(path), std::move(pixels), width, height});
    changed_.notify_all();
}

bool PngWriterThread::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Both conditions are needed because run() empties the queue before it starts writing.
    changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
    return !failed_;
}

bool PngWriterThread::failedSoFar() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

void PngWriterThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Stopping ends the loop only on an empty queue, so a picture queued before stopping is
        // still written.
        if (waiting_.empty()) {
            return;  // stopping, with nothing left to write
        }
        Picture picture = std::move(waiting_.front());
        waiting_.clear();
        writing_ = true;
        changed_.notify_all();
        lock.unlock();
        bool written =
            writePngFile(picture.path, picture.pixels.data(), picture.width, picture.height);
        if (!written) {
            std::fprintf(stderr, "kestravo: cannot write %s\n", picture.path.c_str());
        }
        lock.lock();
        failed_ = failed_ || !written;
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace kestravo
