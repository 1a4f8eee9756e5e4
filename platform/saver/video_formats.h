// The kinds of video file a headless run can record, chosen by the file's extension, and
// whether this build of the FFmpeg libraries can write them.
#pragma once

#include <string>

namespace kestravo {

enum class VideoCodec { H264, Vp9 };

struct VideoFormat {
    const char* extension;  // ".mp4"
    const char* muxer;      // FFmpeg's name of the container
    const char* encoder;    // FFmpeg's name of the encoder
    VideoCodec codec;
};

// The format for a file name (its extension, in any case), or null with a message that says
// why it cannot be written and names the kinds that can.
const VideoFormat* videoFormatFor(const std::string& path, std::string* why);

}  // namespace kestravo
