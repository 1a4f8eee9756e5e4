// Records the frames of a headless run into a video on a thread of its own, so that encoding
// a frame overlaps with rendering the next. A few frames may wait between the two; the
// renderer waits when the encoder falls that far behind.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/saver/video_encoder.h"
#include "platform/system/types.h"

namespace kestravo {

class VideoRecorder {
  public:
    using Picture = std::vector<D3DCOLOR>;

    VideoRecorder(std::unique_ptr<VideoEncoder> encoder, std::size_t pixelsPerFrame);
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // A picture of pixelsPerFrame values to read the next frame into (its old content is
    // whatever it held last).
    Picture takePicture();
    // Queues the picture for encoding; waits while the queue is full. False once encoding has
    // failed.
    bool record(Picture picture);
    // Encodes what is queued, ends and closes the file. False when the file is not complete.
    bool finish();
    // Why recording failed; valid after finish().
    const std::string& failure() const { return encoder_->failure(); }

  private:
    void encodeQueued();

    std::unique_ptr<VideoEncoder> encoder_;
    std::size_t pixelsPerFrame_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queued_;
    std::vector<Picture> spare_;
    bool closing_ = false;
    bool finished_ = false;
    std::atomic<bool> failed_{false};
    std::thread encoderThread_;
};

}  // namespace kestravo
