/*
 * Runs one encoder thread, started by the constructor, that takes pictures from queued_ and hands
 * them to the encoder. record blocks the renderer while two pictures are waiting. Encoded pictures
 * go to spare_, so takePicture reuses their memory instead of allocating. finish sets closing_,
 * joins the thread once the queue is empty, then finishes the encoder.
 */
#include "platform/saver/video_recorder.h"

namespace kestravo {

namespace {
// Frames waiting for the encoder besides the one it is encoding.
constexpr std::size_t kQueuedFrames = 2;
}  // namespace

// encoderThread_ is the last member declared, so it starts only after the mutex, queues and
// encoder it uses are built.
VideoRecorder::VideoRecorder(std::unique_ptr<VideoEncoder> encoder, std::size_t pixelsPerFrame)
    : encoder_(std::move(encoder)),
      pixelsPerFrame_(pixelsPerFrame),
      encoderThread_([this] { encodeQueued(); }) {}

VideoRecorder::~VideoRecorder() {
    finish();
}

VideoRecorder::Picture VideoRecorder::takePicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) {
        return Picture(pixelsPerFrame_);
    }
    Picture picture = std::move(spare_.back());
    spare_.pop_back();
    return picture;
}

bool VideoRecorder::record(Picture picture) {
    std::unique_lock<std::mutex> lock(mutex_);
    // After a failure the caller is released at once instead of waiting for room.
    changed_.wait(lock, [this] { return queued_.size() < kQueuedFrames || failed_; });
    if (failed_ || closing_) {
        return false;
    }
    queued_.push_back(std::move(picture));
    changed_.notify_all();
    return true;
}

void VideoRecorder::encodeQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The thread ends only when closing_ is set and the queue is empty, so every queued
        // picture is encoded first.
        changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
        if (queued_.empty()) {
            return;
        }
        Picture picture = std::move(queued_.front());
        queued_.pop_front();
        // The lock is released while encoding, so the renderer can take and queue pictures
        // meanwhile.
        lock.unlock();
        // After a failure the remaining pictures are skipped but still recycled.
        const bool encoded = !failed_ && encoder_->addFrame(picture.data());
        lock.lock();
        spare_.push_back(std::move(picture));
        if (!encoded) {
            failed_ = true;
        }
        changed_.notify_all();
    }
}

bool VideoRecorder::finish() {
    if (!finished_) {
        finished_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        // Joining first keeps the encoder from being used on two threads at once.
        encoderThread_.join();
        encoder_->finish();
    }
    return !failed_ && encoder_->failure().empty();
}

}  // namespace kestravo
