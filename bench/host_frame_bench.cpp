// Whole frames of the render host on the headless GL device (Mesa llvmpipe without a GPU) at
// 1280 x 720 with the default settings: the first two minutes of a show (6000 frames at 50
// frames a second). Each frame is timed up to a read-back of the picture, so that the GL work
// queued by the frame is included; the read-back itself is part of the time, as it is in a
// headless run that writes pictures. Reports the median and the 90th percentile.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/headless_show_setup.h"
#include "host/screen_main.h"
#include "platform/d3d9/display.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

double percentile(std::vector<double> values, double fraction) {
    const auto at = values.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<double>(values.size() - 1) * fraction);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Arg: frames.
void BM_HostFramesHeadless(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const HeadlessShowSetup setup("kestravo-bench", WIDTH, HEIGHT);

    std::vector<double> times(static_cast<std::size_t>(frames));
    for (auto _ : state) {
        ScreenMainHost host(Direct3DCreate9);
        HWND window = createHeadlessWindow(WIDTH, HEIGHT);
        if (FAILED(host.create(window)) || FAILED(host.initScene())) {
            state.SkipWithError("no headless GL device");
            destroyHeadlessWindow(window);
            break;
        }
        IDirect3DDevice9* device = host.getDevice();
        std::vector<D3DCOLOR> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT);
        for (int frame = 0; frame < frames; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            host.renderFrame();
            IDirect3DSurface9* picture = nullptr;
            if (SUCCEEDED(device->GetRenderTarget(0, &picture))) {
                device->ReadSurfacePixels(picture, pixels.data());
            }
            safeRelease(picture);
            times[static_cast<std::size_t>(frame)] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        host.shutdown();
        destroyHeadlessWindow(window);
    }
    state.counters["frame_median_ms"] = percentile(times, 0.5);
    state.counters["frame_p90_ms"] = percentile(times, 0.9);
}
BENCHMARK(BM_HostFramesHeadless)->Arg(6000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestravo
