// The particle core under a heavy show: 10 000 stars with trail class 10 (rings of 23) and
// their smoke, updated and drawn through every pass into a painter and a device that draw
// nothing. Reports time per star, time per submitted sprite and heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "null_painter.h"
#include "particles/smoke_cloud.h"
#include "particles/star.h"
#include "platform/system/heap_policy.h"
#include "platform/system/rand.h"
#include "tests/support/null_device.h"

namespace kestravo {
namespace {

constexpr int STAR_COUNT = 10000;
constexpr int TRAIL_CLASS = 10;
constexpr int SMOKE_INTERVAL = 15;  // (11 - particle level 10) x 15

// Frames each benchmark runs: fixed, so that every run meets the same smoke (it keeps growing
// for thousands of frames) and figures of two builds compare.
constexpr int UPDATE_WARM_UP_FRAMES = 120;
constexpr int UPDATE_FRAMES = 400;
constexpr int DRAW_WARM_UP_FRAMES = 400;
constexpr int DRAW_FRAMES = 50;

// A field of bursting stars; a star that has burnt out is started again at once.
class Show {
  public:
    explicit Show(int warmUpFrames) {
        keepFreedHeap();  // as the program does before its first frame
        srand(1);
        smoke.setLifeBase(3600);
        for (int i = 0; i < STAR_COUNT; ++i) {
            stars.push_back(std::make_unique<Star>());
            stars.back()->create(2 * TRAIL_CLASS + 3, true);
            restart(*stars.back(), i);
        }
        for (int i = 0; i < warmUpFrames; ++i) {
            update();
        }
    }
    ~Show() {
        for (auto& star : stars) {
            star->release();
        }
    }

    void update() {
        for (int i = 0; i < STAR_COUNT; ++i) {
            Star& star = *stars[i];
            if (star.isFinished()) {
                restart(star, i);
            }
            star.update(nullptr, nullptr);
            if (i % 4 == 0) {
                star.emitSmoke(&smoke, SMOKE_INTERVAL);
            }
        }
        smoke.update(nullptr);
    }

    void draw() {
        for (auto& star : stars)
            star->draw(&device, &painter);
        for (auto& star : stars)
            star->drawRibbon(&device, &painter);
        for (auto& star : stars)
            star->drawRibbon(&device, &painter);  // the mirrored belts
        for (auto& star : stars)
            star->drawSmokeLight(&device, &painter, 6, 0.5f);
        for (auto& star : stars)
            star->drawSceneLight(&device, &painter, 3);
        for (auto& star : stars)
            star->drawReflection(&device, &painter);
        smoke.draw(&device, &painter, 2.5f);
    }

    NullPainter painter;
    NullDevice device;
    SmokeCloud smoke;

  private:
    static void restart(Star& star, int i) {
        const float a = static_cast<float>(rand() % 360) * 0.017453292f;
        const float b = static_cast<float>(rand() % 180) * 0.017453292f;
        const float x = static_cast<float>(i % 100) * 10.0f - 500.0f;
        star.start(70.0f * std::sin(b) * std::cos(a), 70.0f * std::cos(b),
                   70.0f * std::sin(b) * std::sin(a), rand() % 15 + 40, 1.2f, 1.2f, 0.0f, 1.0f, x,
                   400.0f, 0.0f, 255.0f, 200.0f, 150.0f, 255.0f, 0, 0);
    }

    std::vector<std::unique_ptr<Star>> stars;
};

void BM_UpdateStarsAndSmoke(benchmark::State& state) {
    Show show(UPDATE_WARM_UP_FRAMES);
    const long long before = allocationCount();
    for (auto _ : state) {
        show.update();
    }
    state.counters["per_star"] = benchmark::Counter(
        STAR_COUNT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations());
    state.counters["puffs"] = static_cast<double>(show.smoke.getPuffs().size());
}
BENCHMARK(BM_UpdateStarsAndSmoke)->Unit(benchmark::kMillisecond)->Iterations(UPDATE_FRAMES);

void BM_DrawEveryPass(benchmark::State& state) {
    Show show(DRAW_WARM_UP_FRAMES);
    long long frames = 0;
    long long allocations = 0;
    const long long submittedBefore = show.painter.submitted;
    for (auto _ : state) {
        state.PauseTiming();
        show.update();
        state.ResumeTiming();
        const long long before = allocationCount();
        show.draw();
        allocations += allocationCount() - before;
        ++frames;
    }
    const double sprites = static_cast<double>(show.painter.submitted - submittedBefore);
    state.counters["per_sprite"] =
        benchmark::Counter(sprites, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sprites_per_frame"] = sprites / static_cast<double>(frames);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["puffs"] = static_cast<double>(show.smoke.getPuffs().size());
}
BENCHMARK(BM_DrawEveryPass)->Unit(benchmark::kMillisecond)->Iterations(DRAW_FRAMES);

}  // namespace
}  // namespace kestravo
