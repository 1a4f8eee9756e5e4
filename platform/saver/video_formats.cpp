/*
 * Chooses the container and encoder for a video file from a fixed table, by the file name's
 * lowercased extension. A table entry counts only when the linked FFmpeg has both its muxer and
 * its encoder. When no usable entry fits, the message names the cause and lists every kind that is
 * available.
 */
#include "platform/saver/video_formats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>

namespace kestravo {

namespace {

// H.264 in yuv420p plays everywhere; VP9 is what the web's .webm carries.
constexpr VideoFormat kFormats[] = {
    {".mp4", "mp4", "libx264", VideoCodec::H264},
    {".mkv", "matroska", "libx264", VideoCodec::H264},
    {".webm", "webm", "libvpx-vp9", VideoCodec::Vp9},
};

// Every codec other than H.264 is named VP9.
const char* codecName(VideoCodec codec) {
    return codec == VideoCodec::H264 ? "H.264" : "VP9";
}

bool isAvailable(const VideoFormat& format) {
    return av_guess_format(format.muxer, nullptr, nullptr) != nullptr &&
           avcodec_find_encoder_by_name(format.encoder) != nullptr;
}

// The extension keeps its dot and is lowercased: "Show.MP4" gives ".mp4". A dot before the last
// slash belongs to a directory, so "clips.d/show" gives "".
std::string lowerExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// With all three available this gives ".mp4 (H.264), .mkv (H.264), .webm (VP9)".
std::string availableKinds() {
    std::string kinds;
    for (const VideoFormat& format : kFormats) {
        if (isAvailable(format)) {
            kinds += std::string(kinds.empty() ? "" : ", ") + format.extension + " (" +
                     codecName(format.codec) + ")";
        }
    }
    return kinds.empty() ? "no kind of video: its FFmpeg libraries have no usable encoder" : kinds;
}

}  // namespace

// The pointer returned is into the static table, so it stays valid for the whole run.
const VideoFormat* videoFormatFor(const std::string& path, std::string* why) {
    const std::string extension = lowerExtension(path);
    // Each extension appears once in the table, so the first match decides.
    for (const VideoFormat& format : kFormats) {
        if (extension != format.extension) {
            continue;
        }
        if (isAvailable(format)) {
            return &format;
        }
        *why = std::string("cannot record ") + path + ": the " + codecName(format.codec) +
               " encoder " + format.encoder + " is not in this build's FFmpeg; it can write " +
               availableKinds();
        return nullptr;
    }
    *why = "cannot record " + path + ": " +
           (extension.empty() ? std::string("the name has no extension")
                              : "unknown kind of video file " + extension) +
           "; this build can write " + availableKinds();
    return nullptr;
}

}  // namespace kestravo
