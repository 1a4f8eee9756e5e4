#include "platform/saver/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

#include "platform/saver/video_file_output.h"

namespace kestravo {

namespace {

// A keyframe every two seconds of playback: players seek in steps that small, and an
// interrupted recording of a fragmented file loses at most the fragment in progress.
constexpr double kKeyframeSeconds = 2.0;

// The show is a dark sky with fine bright trails and faint smoke. x264 at a constant quality
// of 16 keeps one-pixel trails sharp; adaptive quantisation with its bias to dark areas spends
// bits on the smoke's shallow gradients, which would otherwise flatten into bands. The
// "superfast" preset costs a tenth of a frame's rendering on a small machine; slower presets
// make smaller files of the same look but would slow the run down.
void chooseH264Quality(AVCodecContext* codec) {
    av_opt_set(codec->priv_data, "preset", "superfast", 0);
    av_opt_set(codec->priv_data, "crf", "16", 0);
    av_opt_set(codec->priv_data, "x264-params", "aq-mode=3", 0);
}

// VP9 at constant quality (the bit rate left open); the real-time speeds keep up with the
// renderer, and quality 20 keeps the dark sky as clean as the H.264 files.
void chooseVp9Quality(AVCodecContext* codec) {
    codec->bit_rate = 0;
    av_opt_set(codec->priv_data, "crf", "20", 0);
    av_opt_set(codec->priv_data, "deadline", "realtime", 0);
    av_opt_set(codec->priv_data, "cpu-used", "7", 0);
    av_opt_set(codec->priv_data, "row-mt", "1", 0);
}

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

}  // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::open(const VideoFormat& format, const std::string& path,
                                                 int width, int height, double fps,
                                                 std::string* why) {
    // The libraries' notes on every stream would bury the run's own progress; their errors
    // still show.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder());
    if (!encoder->start(format, path, width, height, fps)) {
        *why = encoder->failure_;
        return nullptr;
    }
    return encoder;
}

bool VideoEncoder::start(const VideoFormat& format, const std::string& path, int width, int height,
                         double fps) {
    const int evenWidth = width & ~1, evenHeight = height & ~1;
    if (evenWidth < 2 || evenHeight < 2) {
        return fail("cannot record " + path + ": the picture is too small for a video",
                    AVERROR(EINVAL));
    }
    file_ = VideoFileOutput::create(path, &failure_);
    if (file_ == nullptr) {
        return false;
    }
    if (avformat_alloc_output_context2(&container_, nullptr, format.muxer, path.c_str()) < 0) {
        return fail("cannot start the container of " + path, AVERROR(ENOMEM));
    }
    container_->pb = file_->io();
    container_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (!openCodec(format, evenWidth, evenHeight, fps)) {
        return false;
    }
    sourceWidth_ = width;
    converter_ = sws_getContext(evenWidth, evenHeight, AV_PIX_FMT_BGR0, evenWidth, evenHeight,
                                AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr,
                                nullptr, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (converter_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        return fail("cannot start the encoder for " + path, AVERROR(ENOMEM));
    }
    // Full-range RGB into the limited-range BT.709 colours that the stream is tagged with.
    sws_setColorspaceDetails(converter_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = evenWidth;
    frame_->height = evenHeight;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        return fail("cannot start the encoder for " + path, AVERROR(ENOMEM));
    }

    AVDictionary* options = nullptr;
    if (format.codec == VideoCodec::H264 && std::string(format.muxer) == "mp4") {
        // Fragments that each carry their own index: what was written before an interruption
        // (a full disk, a killed process) still plays.
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    }
    int result = avformat_write_header(container_, &options);
    av_dict_free(&options);
    if (result < 0) {
        return fail("cannot write the header of " + path, result);
    }
    headerWritten_ = true;
    return true;
}

bool VideoEncoder::openCodec(const VideoFormat& format, int width, int height, double fps) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
    stream_ = avformat_new_stream(container_, nullptr);
    codec_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (codec_ == nullptr || stream_ == nullptr) {
        return fail(std::string("cannot start the encoder ") + format.encoder, AVERROR(ENOMEM));
    }
    const AVRational rate = av_d2q(fps, 100000);
    codec_->width = width;
    codec_->height = height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->framerate = rate;
    codec_->time_base = av_inv_q(rate);
    codec_->gop_size = std::max(1, static_cast<int>(std::lround(fps * kKeyframeSeconds)));
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    if (container_->oformat->flags & AVFMT_GLOBALHEADER) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (format.codec == VideoCodec::H264) {
        chooseH264Quality(codec_);
    } else {
        chooseVp9Quality(codec_);
    }
    int result = avcodec_open2(codec_, codec, nullptr);
    if (result < 0) {
        return fail(std::string("cannot start the encoder ") + format.encoder, result);
    }
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    stream_->r_frame_rate = rate;
    result = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (result < 0) {
        return fail(std::string("cannot start the encoder ") + format.encoder, result);
    }
    return true;
}

VideoEncoder::~VideoEncoder() {
    finish();
    sws_freeContext(converter_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_free_context(container_);
}

bool VideoEncoder::addFrame(const D3DCOLOR* pixels) {
    if (!failure_.empty() || finished_) {
        return false;
    }
    int result = av_frame_make_writable(frame_);
    if (result < 0) {
        return fail("cannot encode a frame", result);
    }
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
    const int strides[1] = {sourceWidth_ * 4};
    sws_scale(converter_, planes, strides, 0, frame_->height, frame_->data, frame_->linesize);
    frame_->pts = nextPts_++;
    if (!send(frame_)) {
        return false;
    }
    if (!file_->stillInPlace()) {
        return fail("the video file " + file_->path() + " was removed or moved away", 0);
    }
    return true;
}

bool VideoEncoder::send(AVFrame* frame) {
    int result = avcodec_send_frame(codec_, frame);
    if (result < 0) {
        return fail("cannot encode a frame", result);
    }
    for (;;) {
        result = avcodec_receive_packet(codec_, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            return fail("cannot encode a frame", result);
        }
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = av_interleaved_write_frame(container_, packet_);
        if (result < 0 || !file_->failure().empty()) {
            return fail("cannot write " + file_->path(), result);
        }
    }
}

bool VideoEncoder::finish() {
    if (finished_) {
        return failure_.empty();
    }
    finished_ = true;
    if (file_ == nullptr) {
        return false;
    }
    if (headerWritten_) {
        if (failure_.empty()) {
            send(nullptr);
        }
        // Also after a failure: the trailer ends the last fragment or cluster where it can.
        int result = av_write_trailer(container_);
        if (result < 0) {
            fail("cannot end " + file_->path(), result);
        }
    }
    if (!file_->close()) {
        fail("cannot close " + file_->path(), 0);
    }
    return failure_.empty();
}

bool VideoEncoder::fail(const std::string& what, int error) {
    if (failure_.empty()) {
        if (file_ != nullptr && !file_->failure().empty()) {
            failure_ = file_->failure();
        } else {
            failure_ = error < 0 ? what + ": " + errorText(error) : what;
        }
    }
    return false;
}

}  // namespace kestravo
