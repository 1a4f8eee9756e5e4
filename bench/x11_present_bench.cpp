// A 1280 x 720 CPU picture shown in an X window on an Xvfb server of the benchmark's own:
// through shared memory, through XPutImage, and scaled up into a 1920 x 1080 window. Each
// present ends with a round trip, so that the server's copy is counted too. The cost is also
// told in yardstick quads (see platform/d3d9/yardstick_quad.h) of 1280 x 720, measured on the
// headless GL device before the server starts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/headless_bench_device.h"
#include "platform/d3d9/yardstick_quad.h"
#include "platform/present/x11_picture_presenter.h"
#include "tests/support/xvfb_server.h"

// After the others: Xlib's macros.
#include "platform/d3d9/x11_connection.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280, HEIGHT = 720;

double yardstickMs() {
    static const double ms = [] {
        HeadlessBenchDevice gl(WIDTH, HEIGHT, false);
        if (gl.device == nullptr) {
            return 0.0;
        }
        YardstickQuad yardstick(WIDTH, HEIGHT);
        return yardstick.measure(gl.device, 5, 10);
    }();
    return ms;
}

struct PresentCase {
    bool shared;
    int windowWidth, windowHeight;
};

const PresentCase CASES[] = {
    {true, WIDTH, HEIGHT},
    {false, WIDTH, HEIGHT},
    {true, 1920, 1080},
};

// Arg: index into CASES.
void BM_PresentCpuPicture(benchmark::State& state) {
    const PresentCase& c = CASES[state.range(0)];
    const double quad = yardstickMs();
    testing::XvfbServer server("1920x1080x24");
    if (!server.running() || !openX11Display(server.name())) {
        state.SkipWithError("no Xvfb");
        return;
    }
    ::Display* display = x11Connection();
    ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(c.windowWidth),
                            unsigned(c.windowHeight), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    std::vector<std::uint32_t> pixels(std::size_t(WIDTH) * HEIGHT);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFFu;
    }
    const CpuPicture picture{pixels.data(), WIDTH, HEIGHT, WIDTH * 4};
    X11PicturePresenter presenter(window, HeadPlacement{}, c.shared);
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!presenter.present(picture)) {
            state.SkipWithError("present failed");
            break;
        }
        XSync(display, False);
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    const double ms = state.iterations() > 0 ? totalMs / double(state.iterations()) : 0.0;
    state.counters["present_ms"] = ms;
    state.counters["yardstick_ms"] = quad;
    state.counters["quads"] = quad > 0.0 ? ms / quad : 0.0;
    state.SetLabel(presenter.transport() == X11PicturePresenter::Transport::sharedMemory
                       ? "shared memory"
                       : "XPutImage");
    XDestroyWindow(display, window);
    closeDisplay();
}
BENCHMARK(BM_PresentCpuPicture)->ArgName("case")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestravo
