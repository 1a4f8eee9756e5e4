// The headless run: the saver window is a headless window, the clock is virtual and moves on
// by one frame interval per timer tick, and chosen frames are written as PNG files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/saver/frame_capture.h"
#include "platform/saver/headless_profile.h"
#include "platform/saver/png_writer_thread.h"
#include "platform/saver/saver_runs.h"
#include "platform/saver/saver_window_table.h"
#include "platform/system/clock.h"
#include "platform/system/messages.h"

namespace kestravo {

namespace {

// One timer tick of the headless run stands for the 1 ms ticks that pass until the next frame
// is due.
constexpr std::uint32_t kTickMilliseconds = 20;

class FrameFiles : public FrameCapture {
  public:
    FrameFiles(std::string folder, int every) : folder(std::move(folder)), every(every) {}

    void startFrame(int number) { frameNumber = number; }
    void profileWith(HeadlessProfile* profile) { this->profile = profile; }
    // Waits for the pictures still being written; true when any could not be.
    bool failed() { return !writer.finish(); }

    void capture(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) override {
        if (profile != nullptr) {
            profile->frameDrawn(device, frameNumber);
        }
        if (frameNumber % every != 0) {
            return;
        }
        D3DSURFACE_DESC desc;
        if (FAILED(backBuffer->GetDesc(&desc)) || desc.Width == 0 || desc.Height == 0) {
            return;
        }
        std::vector<D3DCOLOR> pixels(static_cast<std::size_t>(desc.Width) * desc.Height);
        if (FAILED(device->ReadSurfacePixels(backBuffer, pixels.data()))) {
            return;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "/frame_%06d.png", frameNumber);
        writer.write(folder + name, std::move(pixels), static_cast<int>(desc.Width),
                     static_cast<int>(desc.Height));
    }

  private:
    std::string folder;
    int every;
    int frameNumber = 0;
    PngWriterThread writer;
    HeadlessProfile* profile = nullptr;
};

bool makeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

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

}  // namespace

int runHeadlessSaver(const HeadlessOptions& options, WNDPROC saverProc) {
    if (!makeFolder(options.outDir)) {
        std::fprintf(stderr, "kestravo: cannot create the folder %s\n", options.outDir.c_str());
        return 1;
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

    FrameFiles files(options.outDir, options.every);
    setFrameCapture(&files);
    std::unique_ptr<HeadlessProfile> profile;
    if (options.profile) {
        profile = std::make_unique<HeadlessProfile>(options.width, options.height);
        files.profileWith(profile.get());
    }

    int exitCode = 0;
    bool ended = false;
    SendMessageA(window, WM_CREATE, 0, 0);
    for (int frame = 1; frame <= options.frames && !ended; ++frame) {
        ended = drainMessages(&exitCode);
        if (ended) {
            break;
        }
        if (!table.hasTimers()) {
            break;  // nothing would ever draw a frame
        }
        advanceVirtualClock(kTickMilliseconds);
        files.startFrame(frame);
        table.dispatchAllTimers();
        if (profile != nullptr) {
            profile->endFrame();
        }
    }
    if (profile != nullptr) {
        profile->report(stdout);
        files.profileWith(nullptr);
    }
    if (!ended) {
        ended = drainMessages(&exitCode);
    }
    setFrameCapture(nullptr);
    if (!ended) {
        // The show ran its frames: close the window as the user would.
        DestroyWindow(window);
        drainMessages(&exitCode);
    }
    if (files.failed() && exitCode == 0) {
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace kestravo
