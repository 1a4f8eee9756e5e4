// Reads a video (or a single picture) back through libavformat and libavcodec, as a player
// would: how many frames it holds, their size and rate, and the RGB pixels of one frame.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestravo::testing {

struct DecodedVideo {
    bool opened = false;
    int frames = 0;
    int width = 0;  // of the first frame
    int height = 0;
    double frameRate = 0.0;
    std::vector<std::uint8_t> keptRgb;  // the frame at the kept index, 3 bytes a pixel
};

namespace decoded_video_detail {

inline std::vector<std::uint8_t> toRgb(const AVFrame* frame) {
    SwsContext* converter = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
        nullptr, nullptr, nullptr);
    // The colours the stream is tagged with; full-range RGB out.
    const int* coefficients =
        sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(converter, coefficients, frame->color_range == AVCOL_RANGE_JPEG,
                             coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
    std::uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {frame->width * 3};
    sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(converter);
    return rgb;
}

}  // namespace decoded_video_detail

// Decodes every frame of the file's video stream and keeps the one at keepIndex.
inline DecodedVideo decodeVideo(const std::string& path, int keepIndex = 0) {
    // A file cut short by a failure ends in a broken packet, which the decoder would report.
    av_log_set_level(AV_LOG_FATAL);
    DecodedVideo video;
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) {
        return video;
    }
    const AVCodec* codec = nullptr;
    const int streamIndex =
        avformat_find_stream_info(container, nullptr) >= 0
            ? av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
            : -1;
    AVCodecContext* decoder = streamIndex >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder != nullptr &&
        avcodec_parameters_to_context(decoder, container->streams[streamIndex]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        video.opened = true;
        video.frameRate = av_q2d(container->streams[streamIndex]->avg_frame_rate);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto receiveAll = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                if (video.frames == 0) {
                    video.width = frame->width;
                    video.height = frame->height;
                }
                if (video.frames == keepIndex) {
                    video.keptRgb = decoded_video_detail::toRgb(frame);
                }
                ++video.frames;
            }
        };
        while (av_read_frame(container, packet) >= 0) {
            if (packet->stream_index == streamIndex) {
                avcodec_send_packet(decoder, packet);
                receiveAll();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        receiveAll();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&container);
    return video;
}

// Mean absolute difference per channel between two RGB pictures of one size (-1 when the sizes
// differ).
inline double meanAbsoluteDifference(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return -1.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

}  // namespace kestravo::testing
