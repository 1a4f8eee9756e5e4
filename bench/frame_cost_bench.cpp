// The frame's cost in yardstick quads (see platform/d3d9/yardstick_quad.h): whole frames of the
// render host on the headless device Direct3DCreate9 makes (the renderer auto chooses: the CPU
// device where GL is Mesa's llvmpipe; KESTRAVO_RENDERER=gl or cpu picks one) from clock 1000,
// each finished by a one-pixel read-back, divided by the time of one full-screen textured
// additive quad on GL measured every 50 frames of the same run. Goals: the defaults at
// 1280 x 720 at most 5 quads a frame (median over frames 1-900) and at most 6 over frames
// 601-900, the highest settings at most 25 over frames 601-900, a 200 x 150 preview at least
// 150 frames a second, the defaults at 1920 x 1080 at most 5 quads of that size. With the CPU
// device the share of the frames' time each of its threads worked is told too.
// KESTRAVO_BENCH_FRAMES sets the number of frames (900 when unset).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "host/screen_main.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/frame_profiler.h"
#include "platform/d3d9/renderer_choice.h"
#include "platform/d3d9/yardstick_quad.h"
#include "platform/system/clock.h"

namespace kestravo {
namespace {

constexpr int YARDSTICK_EVERY = 50;

struct FrameCase {
    const char* ini;
    int width, height;
    double goalQuads;      // over all frames; 0: none
    double goalLateQuads;  // over frames 601-900; 0: none
    double goalFps;        // 0: none
};

const FrameCase CASES[] = {
    {"[main]\n", 1280, 720, 5.0, 6.0, 0.0},
    {"[main]\nReflect=1\nEffect=1\n", 1280, 720, 0.0, 0.0, 0.0},
    {"[main]\nBurstel=10\nParticle=10\nFlash=1\nBack=1\nSmoke=1\nReflect=1\nEffect=1\n", 1280, 720,
     0.0, 25.0, 0.0},
    {"[main]\n", 200, 150, 0.0, 0.0, 150.0},
    {"[main]\n", 1920, 1080, 5.0, 0.0, 0.0},
};

// Frames 601-900 of the run: the busy part of the show.
constexpr std::size_t LATE_FIRST = 600, LATE_END = 900;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    const auto at = values.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<double>(values.size() - 1) * fraction);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

int frameCount() {
    const char* text = std::getenv("KESTRAVO_BENCH_FRAMES");
    int frames = text != nullptr ? std::atoi(text) : 0;
    return frames > 0 ? frames : 900;
}

// Waits for the frame's GL work through a one-pixel copy of the picture.
void finishFrame(IDirect3DDevice9* device, IDirect3DSurface9* probe) {
    IDirect3DSurface9* picture = nullptr;
    if (SUCCEEDED(device->GetRenderTarget(0, &picture))) {
        device->StretchRect(picture, nullptr, probe, nullptr, D3DTEXF_POINT);
        D3DCOLOR pixel = 0;
        device->ReadSurfacePixels(probe, &pixel);
        benchmark::DoNotOptimize(pixel);
    }
    safeRelease(picture);
}

// Arg: index into CASES.
void BM_FrameCost(benchmark::State& state) {
    const FrameCase& c = CASES[state.range(0)];
    const int frames = frameCount();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestravo-cost-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string ini = (folder / "zefScr.ini").string();
    std::ofstream(ini) << c.ini << "Display=" << c.width << " x " << c.height << "\n";
    setenv("KESTRAVO_INI", ini.c_str(), 1);
    if (!isHeadless()) {
        useHeadlessDisplay(1280, 720);
    }
    useVirtualClock(1000);

    std::vector<double> times, yardsticks, busyBefore, busyAfter;
    long long allocations = 0;
    for (auto _ : state) {
        ScreenMainHost host(Direct3DCreate9);
        HWND window = createHeadlessWindow(c.width, c.height);
        if (FAILED(host.create(window)) || FAILED(host.initScene())) {
            state.SkipWithError("no headless device");
            destroyHeadlessWindow(window);
            break;
        }
        IDirect3DDevice9* device = host.getDevice();
        IDirect3DTexture9* probeTexture = nullptr;
        IDirect3DSurface9* probe = nullptr;
        device->CreateTexture(1, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &probeTexture, nullptr);
        probeTexture->GetSurfaceLevel(0, &probe);
        auto* cpu = dynamic_cast<ProfiledRenderer*>(device);
        if (cpu != nullptr) {
            busyBefore = cpu->threadBusyMs();
        }
        state.SetLabel(rendererLine(decideRenderer()));
        {
            YardstickQuad yardstick(c.width, c.height);
            for (int frame = 0; frame < frames; ++frame) {
                if (frame % YARDSTICK_EVERY == 0) {
                    yardsticks.push_back(yardstick.measure(device));
                }
                const long long allocationsBefore = allocationCount();
                const auto start = std::chrono::steady_clock::now();
                host.renderFrame();
                finishFrame(device, probe);
                allocations += allocationCount() - allocationsBefore;
                times.push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
            }
        }
        if (cpu != nullptr) {
            busyAfter = cpu->threadBusyMs();
        }
        safeRelease(probe);
        safeRelease(probeTexture);
        host.shutdown();
        destroyHeadlessWindow(window);
    }
    useRealClock();
    unsetenv("KESTRAVO_INI");
    std::filesystem::remove_all(folder);
    const double quad = percentile(yardsticks, 0.5);
    const double median = percentile(times, 0.5);
    state.counters["frame_median_ms"] = median;
    state.counters["frame_p90_ms"] = percentile(times, 0.9);
    state.counters["yardstick_ms"] = quad;
    state.counters["frame_quads"] = quad > 0.0 ? median / quad : 0.0;
    state.counters["fps"] = median > 0.0 ? 1000.0 / median : 0.0;
    state.counters["allocs_per_frame"] =
        times.empty() ? 0.0 : double(allocations) / double(times.size());
    if (times.size() >= LATE_END) {
        const std::vector<double> late(times.begin() + LATE_FIRST, times.begin() + LATE_END);
        state.counters["late_quads"] = quad > 0.0 ? percentile(late, 0.5) / quad : 0.0;
    }
    double total = 0.0;
    for (double ms : times) {
        total += ms;
    }
    for (std::size_t i = 0; i < busyAfter.size() && i < busyBefore.size() && total > 0.0; ++i) {
        state.counters["thread" + std::to_string(i) + "_busy"] =
            (busyAfter[i] - busyBefore[i]) / total;
    }
    if (c.goalQuads > 0.0) {
        state.counters["goal_quads"] = c.goalQuads;
    }
    if (c.goalLateQuads > 0.0) {
        state.counters["goal_late_quads"] = c.goalLateQuads;
    }
    if (c.goalFps > 0.0) {
        state.counters["goal_fps"] = c.goalFps;
    }
}
BENCHMARK(BM_FrameCost)->ArgName("case")->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestravo
