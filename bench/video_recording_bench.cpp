// What recording a video adds to a headless run at 1280 x 720 with the default settings: the
// same frames of the same show rendered through the headless saver, once keeping nothing and
// once encoding every frame into an H.264 .mp4 on the encoder thread (the time includes
// reading each picture back, converting and encoding it, and ending the file). The two kinds
// of run take turns, so that a change in the machine's load falls on both. Reports the wall
// time and the processor time (all threads) of each kind, and what recording adds to each as a
// percentage of the plain runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench/headless_show_setup.h"
#include "host/screen_main.h"
#include "platform/saver/saver_runs.h"
#include "platform/system/clock.h"
#include "saver/kestravo.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

struct RunTime {
    double wallSeconds = 0.0;
    double processorSeconds = 0.0;
};

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Adds the time of one headless run of the show that starts at the clock's 1000 ms.
bool timeHeadlessRun(const HeadlessOptions& options, RunTime* total) {
    useVirtualClock(1000);
    resetFrameClock();
    ScreenMainHost host(Direct3DCreate9);
    setSaverHost(&host);
    const auto start = std::chrono::steady_clock::now();
    const double startProcessor = processorSeconds();
    const bool ok = runHeadlessSaver(options, ScreenSaverProc) == 0;
    total->wallSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total->processorSeconds += processorSeconds() - startProcessor;
    return ok;
}

// Arg: frames of each run.
void BM_VideoRecordingOverhead(benchmark::State& state) {
    const HeadlessShowSetup setup("kestravo-video-bench", WIDTH, HEIGHT);
    HeadlessOptions plain;
    plain.frames = static_cast<int>(state.range(0));
    plain.width = WIDTH;
    plain.height = HEIGHT;
    HeadlessOptions recorded = plain;
    recorded.videoFile = (setup.folder() / "show.mp4").string();

    RunTime plainTime, recordedTime;
    bool ok = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2 && ok; ++turn) {
            ok = timeHeadlessRun(plain, &plainTime) && timeHeadlessRun(recorded, &recordedTime);
        }
    }
    if (!ok) {
        state.SkipWithError("a headless run failed");
    }
    setSaverHost(nullptr);
    auto added = [](double with, double without) { return 100.0 * (with - without) / without; };
    state.counters["plain_wall_s"] = plainTime.wallSeconds;
    state.counters["video_wall_s"] = recordedTime.wallSeconds;
    state.counters["added_wall_pct"] = added(recordedTime.wallSeconds, plainTime.wallSeconds);
    state.counters["plain_cpu_s"] = plainTime.processorSeconds;
    state.counters["video_cpu_s"] = recordedTime.processorSeconds;
    state.counters["added_cpu_pct"] =
        added(recordedTime.processorSeconds, plainTime.processorSeconds);
}

BENCHMARK(BM_VideoRecordingOverhead)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestravo
