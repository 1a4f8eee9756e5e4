// The headless run: the saver window is a headless window, the clock is virtual and moves on
// by one frame interval per timer tick, and the frames are kept as PNG files, a video, or
// both. SIGINT and SIGTERM end the run early with what was kept so far intact.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/saver/frame_capture.h"
#include "platform/saver/headless_profile.h"
#include "platform/saver/png_writer_thread.h"
#include "platform/saver/render_progress.h"
#include "platform/saver/saver_runs.h"
#include "platform/saver/saver_window_table.h"
#include "platform/saver/video_recorder.h"
#include "platform/system/clock.h"
#include "platform/system/messages.h"

namespace kestravo {

namespace {

// One timer tick of the headless run stands for the 1 ms ticks that pass until the next frame
// is due.
constexpr std::uint32_t kTickMilliseconds = 20;

// Exit code when a file cannot be recorded: an unknown or unavailable kind of video.
constexpr int kUnusableVideoExit = 2;

// Reads each finished frame once and hands it to the picture files and the video.
class FrameOutputs : public FrameCapture {
  public:
    FrameOutputs(const HeadlessOptions& options, VideoRecorder* video)
        : folder(options.outDir),
          every(options.every),
          width(options.width),
          height(options.height),
          video(video) {}

    void startFrame(int number) { frameNumber = number; }
    void profileWith(HeadlessProfile* profile) { this->profile = profile; }
    bool failed() { return !failure.empty() || videoFailed || pictures.failedSoFar(); }
    // Waits for the picture files still being written; false when any could not be.
    bool finishPictures() { return pictures.finish(); }
    // Why a picture could not be kept; the video's own reason comes from its recorder.
    const std::string& pictureFailure() const { return failure; }

    void capture(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) override {
        if (profile != nullptr) {
            profile->frameDrawn(device, frameNumber);
        }
        const bool wantsFile = !folder.empty() && frameNumber % every == 0;
        if ((!wantsFile && video == nullptr) || failed()) {
            return;
        }
        D3DSURFACE_DESC desc;
        if (FAILED(backBuffer->GetDesc(&desc)) || int(desc.Width) != width ||
            int(desc.Height) != height) {
            failure = "frame " + std::to_string(frameNumber) + " is not " + std::to_string(width) +
                      "x" + std::to_string(height);
            return;
        }
        VideoRecorder::Picture pixels =
            video != nullptr ? video->takePicture()
                             : VideoRecorder::Picture(static_cast<std::size_t>(width) * height);
        if (FAILED(device->ReadSurfacePixels(backBuffer, pixels.data()))) {
            failure = "cannot read frame " + std::to_string(frameNumber) + " back";
            return;
        }
        if (wantsFile && video != nullptr) {
            writeFile(pixels);  // a copy: the video takes the picture itself
        } else if (wantsFile) {
            writeFile(std::move(pixels));
        }
        if (video != nullptr && !video->record(std::move(pixels))) {
            videoFailed = true;
        }
    }

  private:
    // Encoded and written on the writer's thread while the next frame renders; it names a
    // file it cannot write.
    void writeFile(VideoRecorder::Picture pixels) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame_%06d.png", frameNumber);
        pictures.write(folder + name, std::move(pixels), width, height);
    }

    std::string folder;
    int every;
    int width;
    int height;
    VideoRecorder* video;
    int frameNumber = 0;
    std::string failure;
    bool videoFailed = false;
    PngWriterThread pictures;
    HeadlessProfile* profile = nullptr;
};

bool makeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// --- SIGINT and SIGTERM stop the run after the frame in progress. The handlers reset
// themselves, so that a second signal ends the process at once.

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
}

class StopSignals {
  public:
    StopSignals() {
        stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInterrupt);
        sigaction(SIGTERM, &action, &previousTerminate);
    }
    ~StopSignals() {
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGTERM, &previousTerminate, nullptr);
    }
    // The signal that asked the run to stop, 0 while none has.
    int received() const { return stopSignal; }

  private:
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};

// Delivers every posted message; returns the quit code once a quit is pending.
bool drainMessages(int* exitCode) {
    for (;;) {
        if (isQuitPending(exitCode)) {
            clearQuitMessage();
            return true;
        }
        if (!saverWindows().dispatchPosted()) {
            return false;
        }
    }
}

// Creates the video file and starts its encoder; null after a message when that fails.
std::unique_ptr<VideoRecorder> startVideo(const HeadlessOptions& options,
                                          const VideoFormat& format) {
    std::string why;
    std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(
        format, options.videoFile, options.width, options.height, options.fps, &why);
    if (encoder == nullptr) {
        std::fprintf(stderr, "kestravo: %s\n", why.c_str());
        return nullptr;
    }
    return std::make_unique<VideoRecorder>(
        std::move(encoder), static_cast<std::size_t>(options.width) * options.height);
}

}  // namespace

int runHeadlessSaver(const HeadlessOptions& options, WNDPROC saverProc) {
    // An unusable kind of video is told before anything is made or rendered.
    const VideoFormat* videoFormat = nullptr;
    if (!options.videoFile.empty()) {
        std::string why;
        videoFormat = videoFormatFor(options.videoFile, &why);
        if (videoFormat == nullptr) {
            std::fprintf(stderr, "kestravo: %s\n", why.c_str());
            return kUnusableVideoExit;
        }
    }
    if (!options.outDir.empty() && !makeFolder(options.outDir)) {
        std::fprintf(stderr, "kestravo: cannot create the folder %s\n", options.outDir.c_str());
        return 1;
    }
    std::unique_ptr<VideoRecorder> video;
    if (videoFormat != nullptr) {
        video = startVideo(options, *videoFormat);
        if (video == nullptr) {
            return 1;
        }
    }
    if (!isVirtualClock()) {
        useVirtualClock(timeGetTime());
    }

    SaverWindowTable& table = saverWindows();
    table.setWindowSystem(
        {[](HWND, int width, int height) { return createHeadlessWindow(width, height); },
         [](HWND window) { destroyHeadlessWindow(window); }});
    HWND window = createHeadlessWindow(options.width, options.height);
    if (window == 0) {
        std::fprintf(stderr, "kestravo: cannot create a headless window of %dx%d\n", options.width,
                     options.height);
        return 1;
    }
    SaverWindowInfo info;
    info.proc = saverProc;
    table.add(window, info);

    FrameOutputs outputs(options, video.get());
    setFrameCapture(&outputs);
    std::unique_ptr<HeadlessProfile> profile;
    if (options.profile) {
        profile = std::make_unique<HeadlessProfile>(options.width, options.height);
        outputs.profileWith(profile.get());
    }
    StopSignals signals;

    int exitCode = 0;
    bool ended = false;
    SendMessageA(window, WM_CREATE, 0, 0);
    RenderProgress progress(options.frames, stderr, isatty(STDERR_FILENO) != 0);
    for (int frame = 1; frame <= options.frames && !ended; ++frame) {
        ended = drainMessages(&exitCode);
        if (ended || signals.received() != 0 || outputs.failed()) {
            break;
        }
        if (!table.hasTimers()) {
            break;  // nothing would ever draw a frame
        }
        advanceVirtualClock(kTickMilliseconds);
        outputs.startFrame(frame);
        table.dispatchAllTimers();
        if (profile != nullptr) {
            profile->endFrame();
        }
        if (!outputs.failed()) {
            progress.frameDone();
        }
    }
    if (profile != nullptr) {
        profile->report(stdout);
        outputs.profileWith(nullptr);
    }
    if (!ended) {
        ended = drainMessages(&exitCode);
    }
    setFrameCapture(nullptr);
    if (!ended) {
        // The show ran its frames, or was stopped: close the window as the user would.
        DestroyWindow(window);
        drainMessages(&exitCode);
    }
    const bool picturesComplete = outputs.finishPictures();
    const bool videoComplete = video == nullptr || video->finish();
    progress.finish();

    if (!outputs.pictureFailure().empty()) {
        std::fprintf(stderr, "kestravo: %s\n", outputs.pictureFailure().c_str());
    }
    if (!videoComplete) {
        std::fprintf(stderr, "kestravo: %s\n", video->failure().c_str());
    }
    if (signals.received() != 0) {
        std::fprintf(stderr, "kestravo: stopped by %s\n", strsignal(signals.received()));
    }
    if (exitCode != 0) {
        return exitCode;
    }
    if (signals.received() != 0) {
        return 128 + signals.received();
    }
    return outputs.failed() || !picturesComplete || !videoComplete ? 1 : 0;
}

}  // namespace kestravo
