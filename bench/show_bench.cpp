// The first two minutes of a show (6000 frames) from a fixed seed: the launch director and
// the firework manager with every pass, drawn into a painter and a device that draw nothing.
// Reports the median and the worst frame, for the simulation alone (director step and
// manager update) and for the whole frame with the passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "allocation_counter.h"
#include "director/firework_manager.h"
#include "director/launch_director.h"
#include "director/shell_factory.h"
#include "null_painter.h"
#include "platform/system/heap_policy.h"
#include "platform/system/rand.h"
#include "tests/support/every_draw_pass.h"
#include "tests/support/null_device.h"

namespace kestravo {
namespace {

constexpr int SHOW_FRAMES = 6000;
constexpr unsigned int SHOW_SEED = 20240611;

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Args: show level ("Burstel" + 2), particle level.
void BM_ShowFirstTwoMinutes(benchmark::State& state) {
    keepFreedHeap();  // as the program does before its first frame
    Settings settings;
    settings.showLevel = static_cast<int>(state.range(0));
    settings.particleLevel = static_cast<int>(state.range(1));
    settings.flash = true;

    std::vector<double> simulation(SHOW_FRAMES);
    std::vector<double> whole(SHOW_FRAMES);
    std::size_t mostShells = 0;
    std::size_t puffs = 0;
    long long allocations = 0;
    for (auto _ : state) {
        srand(SHOW_SEED);
        FireworkManager manager;
        manager.init(&settings);
        manager.primeSmoke(settings.particleLevel, nullptr, nullptr);
        LaunchDirector director(manager, makeShell, [](Camera*) {});
        NullPainter painter;
        NullDevice device;
        const long long allocationsBefore = allocationCount();

        for (int frame = 0; frame < SHOW_FRAMES; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            director.step(nullptr);
            manager.update(nullptr, nullptr);
            const auto simulated = std::chrono::steady_clock::now();
            drawEveryPass(manager, &device, &painter);
            const auto drawn = std::chrono::steady_clock::now();
            simulation[frame] = milliseconds(simulated - start);
            whole[frame] = milliseconds(drawn - start);
            mostShells = std::max(mostShells, manager.getFireworks().size());
        }
        allocations = allocationCount() - allocationsBefore;
        puffs = manager.getSmoke().getPuffs().size();
        manager.release();
    }
    state.counters["sim_median_ms"] = median(simulation);
    state.counters["sim_worst_ms"] = *std::max_element(simulation.begin(), simulation.end());
    state.counters["frame_median_ms"] = median(whole);
    state.counters["frame_worst_ms"] = *std::max_element(whole.begin(), whole.end());
    state.counters["most_live_shells"] = static_cast<double>(mostShells);
    state.counters["puffs_at_end"] = static_cast<double>(puffs);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / SHOW_FRAMES;
}
BENCHMARK(BM_ShowFirstTwoMinutes)
    ->Args({12, 10})
    ->Args({7, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestravo
