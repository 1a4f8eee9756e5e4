// Encodes pictures of the show into a video file through FFmpeg's libraries: converts each
// picture to the codec's colours, encodes it and hands the packets to the container.
#pragma once

#include <memory>
#include <string>

#include "platform/saver/video_formats.h"
#include "platform/system/types.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace kestravo {

class VideoFileOutput;

class VideoEncoder {
  public:
    // Creates the file and starts the encoder for pictures of width x height played at fps
    // frames a second; null with the reason when that fails. Codecs of 4:2:0 colour need even
    // sizes: an odd width or height loses its last column or row.
    static std::unique_ptr<VideoEncoder> open(const VideoFormat& format, const std::string& path,
                                              int width, int height, double fps, std::string* why);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // pixels: width * height values, top row first. False once the file cannot take more.
    bool addFrame(const D3DCOLOR* pixels);
    // Drains the encoder, ends the container so that players find every frame, and closes the
    // file. After a failure it still ends and closes what it can, so that the frames already
    // written play. False when the file is not complete.
    bool finish();

    // Why encoding or writing failed; empty while nothing has.
    const std::string& failure() const { return failure_; }

  private:
    VideoEncoder() = default;
    bool start(const VideoFormat& format, const std::string& path, int width, int height,
               double fps);
    bool openCodec(const VideoFormat& format, int width, int height, double fps);
    bool send(AVFrame* frame);
    bool fail(const std::string& what, int error);

    std::unique_ptr<VideoFileOutput> file_;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    SwsContext* converter_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int sourceWidth_ = 0;
    long long nextPts_ = 0;
    bool headerWritten_ = false;
    bool finished_ = false;
    std::string failure_;
};

}  // namespace kestravo
