// A long run of the show at its highest settings ("Burstel" 10, "Particle" 10, every flag on),
// to find what only shows up late: memory that grows, and faults under the address and
// undefined-behaviour sanitizers (configure with -DKESTRAVO_SANITIZE=ON).
//
//   kestravo_soak [--frames N] [--render-frames M] [--max-seconds S]
//
// First the simulation and the draw submission into a device that draws nothing, for N frames
// (default 1 000 000); then whole frames of the render host on the headless GL device at
// 160 x 120, for M frames (default 10 000). Each stage reports its frames, the peak resident
// memory, and the live heap at its settling point (frame 10 000, or a tenth of the render
// frames), at its end, and at its lowest in each tenth of the frames after settling: memory
// grows when that floor is higher in the last tenth than in the first. --max-seconds ends each
// stage early, saying so.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "director/firework_manager.h"
#include "director/launch_director.h"
#include "director/shell_factory.h"
#include "host/screen_main.h"
#include "platform/d3d9/display.h"
#include "platform/system/clock.h"
#include "platform/system/heap_policy.h"
#include "platform/system/rand.h"
#include "tests/support/every_draw_pass.h"
#include "tests/support/null_device.h"
#include "world/camera.h"
#include "world/wind.h"

// The sanitizer runtime's own count of live heap bytes, when it is linked in.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace kestravo {
namespace {

constexpr unsigned int SOAK_SEED = 20261215;
constexpr long SETTLED_FRAME = 10000;

struct Options {
    long frames = 1000000;
    long renderFrames = 10000;
    double maxSeconds = 0;  // 0: no limit
};

// A painter that draws nothing: the submission is counted, not drawn.
class CountingPainter : public BurstelPainter {
  public:
    long long submitted = 0;
    HRESULT drawSprite(const SpriteDraw&) override { return count(); }
    HRESULT drawSmokeSprite(const SpriteDraw&) override { return count(); }
    HRESULT drawLightSprite(const LightDraw&) override { return count(); }
    HRESULT selectSpriteTexture(int) override { return S_OK; }

  private:
    HRESULT count() {
        ++submitted;
        return S_OK;
    }
};

long long liveHeapBytes() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    }
    struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

long long peakResidentKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

Settings highestSettings() {
    Settings settings;
    settings.showLevel = 10 + 2;
    settings.particleLevel = 10;
    settings.flash = settings.back = settings.smoke = settings.reflect = settings.multiHead =
        settings.effect = true;
    return settings;
}

// Watches one stage: the live heap once it has settled, its lowest point in each tenth of the
// frames after that, and the time limit. The heap follows how busy the sky is, so its value at
// two moments says little; its floor, the quietest moment of each tenth, rises only when
// something is kept that should have gone.
class StageWatch {
  public:
    static constexpr int TENTHS = 10;
    static constexpr long SAMPLE_EVERY = 100;

    StageWatch(const char* name, long settledFrame, long plannedFrames, double maxSeconds)
        : name(name),
          settledFrame(settledFrame),
          tenth(std::max(1L, (plannedFrames - settledFrame) / TENTHS)),
          maxSeconds(maxSeconds),
          start(std::chrono::steady_clock::now()) {}

    // False when the stage must end for the time limit.
    bool frameDone(long frame) {
        frames = frame + 1;
        if (frames == settledFrame) {
            settledHeap = liveHeapBytes();
            highestHeap = settledHeap;
        }
        if (frames > settledFrame && frames % SAMPLE_EVERY == 0) {
            const long long heap = liveHeapBytes();
            highestHeap = std::max(highestHeap, heap);
            const int t =
                static_cast<int>(std::min<long>((frames - settledFrame - 1) / tenth, TENTHS - 1));
            floors[t] = floors[t] < 0 ? heap : std::min(floors[t], heap);
        }
        if (frames % 100 == 0 && maxSeconds > 0 && seconds() > maxSeconds) {
            timedOut = true;
            return false;
        }
        return true;
    }

    void report(long planned) const {
        long long endHeap = liveHeapBytes();
        std::printf("%s: %ld of %ld frames%s in %.0f s\n", name, frames, planned,
                    timedOut ? " (stopped at the time limit)" : "", seconds());
        std::printf("  peak resident memory: %lld KiB\n", peakResidentKiB());
        if (settledHeap < 0) {
            std::printf("  live heap at the end: %lld KiB (too few frames to judge growth)\n",
                        endHeap / 1024);
            return;
        }
        std::printf(
            "  live heap at frame %ld: %lld KiB, highest after it: %lld KiB, at the "
            "end: %lld KiB\n",
            settledFrame, settledHeap / 1024, std::max(highestHeap, endHeap) / 1024,
            endHeap / 1024);
        std::printf("  lowest live heap in each tenth after it (KiB):");
        long long first = -1, last = -1;
        for (long long floor : floors) {
            if (floor >= 0) {
                std::printf(" %lld", floor / 1024);
                first = first < 0 ? floor : first;
                last = floor;
            }
        }
        std::printf("\n");
        if (first < 0) {
            std::printf("  memory grows after frame %ld: (too few frames to judge)\n",
                        settledFrame);
            return;
        }
        std::printf(
            "  memory grows after frame %ld: %s (lowest point %+lld KiB from the first "
            "tenth to the last)\n",
            settledFrame, last > first ? "yes" : "no", (last - first) / 1024);
    }

  private:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    const char* name;
    long settledFrame;
    long tenth;
    double maxSeconds;
    std::chrono::steady_clock::time_point start;
    long frames = 0;
    long long settledHeap = -1;
    long long highestHeap = 0;
    long long floors[TENTHS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool timedOut = false;
};

// The show's simulation and its draw passes, into a device and a painter that draw nothing.
void soakSimulation(const Options& options) {
    Settings settings = highestSettings();
    srand(SOAK_SEED);
    Camera camera;
    camera.setProjection(Settings{.displayWidth = 1280, .displayHeight = 720});
    Wind wind;
    FireworkManager manager;
    manager.init(&settings);
    manager.primeSmoke(settings.particleLevel, &wind, &camera);
    LaunchDirector director(manager);
    CountingPainter painter;
    NullDevice device;

    // What the show holds, to tell a heap that grows with a busier sky from one that leaks.
    auto liveObjects = [&manager] {
        return std::to_string(manager.getFireworks().size()) + " shells, " +
               std::to_string(manager.getSmoke().getPuffs().size()) + " smoke puffs";
    };
    std::string settledObjects = "(not reached)";
    StageWatch watch("simulation and submission", SETTLED_FRAME, options.frames,
                     options.maxSeconds);
    for (long frame = 0; frame < options.frames; ++frame) {
        if (frame == SETTLED_FRAME) {
            settledObjects = liveObjects();
        }
        director.step(&camera);
        camera.update();
        wind.update();
        manager.update(&wind, &camera);
        drawEveryPass(manager, &device, &painter);
        if (!watch.frameDone(frame)) {
            break;
        }
    }
    watch.report(options.frames);
    std::printf("  sprites submitted: %lld\n", painter.submitted);
    std::printf("  live at frame %ld: %s; at the end: %s\n", SETTLED_FRAME, settledObjects.c_str(),
                liveObjects().c_str());
    manager.release();
}

// Whole frames of the render host on the headless GL device, from a settings file.
bool soakRendering(const Options& options) {
    constexpr int WIDTH = 160;
    constexpr int HEIGHT = 120;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestravo-soak-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string ini = (folder / "zefScr.ini").string();
    std::ofstream(ini) << "[main]\nBurstel=10\nParticle=10\nFlash=1\nBack=1\nSmoke=1\n"
                          "Reflect=1\nMultiHead=1\nEffect=1\n";
    setenv("KESTRAVO_INI", ini.c_str(), 1);
    useHeadlessDisplay(WIDTH, HEIGHT);

    bool made = false;
    {
        ScreenMainHost host(Direct3DCreate9);
        HWND window = createHeadlessWindow(WIDTH, HEIGHT);
        made = SUCCEEDED(host.create(window)) && SUCCEEDED(host.initScene());
        if (made) {
            StageWatch watch("headless rendering at 160 x 120", options.renderFrames / 10,
                             options.renderFrames, options.maxSeconds);
            for (long frame = 0; frame < options.renderFrames; ++frame) {
                host.renderFrame();
                if (!watch.frameDone(frame)) {
                    break;
                }
            }
            watch.report(options.renderFrames);
        } else {
            std::fprintf(stderr, "kestravo_soak: no headless GL device\n");
        }
        host.shutdown();
        destroyHeadlessWindow(window);
    }
    unsetenv("KESTRAVO_INI");
    std::filesystem::remove_all(folder);
    return made;
}

bool parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            options->frames = std::atol(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--render-frames") == 0) {
            options->renderFrames = std::atol(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--max-seconds") == 0) {
            options->maxSeconds = std::atof(argv[i + 1]);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

}  // namespace
}  // namespace kestravo

int main(int argc, char** argv) {
    kestravo::Options options;
    if (!kestravo::parseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: kestravo_soak [--frames N] [--render-frames M] "
                     "[--max-seconds S]\n");
        return 2;
    }
    kestravo::keepFreedHeap();  // as the program does before its first frame
    // The wind's phase and the host's seed come from the clock: a fixed clock makes every run
    // the same show, so that what one run finds the next can repeat.
    kestravo::useVirtualClock(1000);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    kestravo::soakSimulation(options);
    return kestravo::soakRendering(options) ? 0 : 1;
}
