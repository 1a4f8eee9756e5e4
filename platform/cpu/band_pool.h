// Inside the CPU device: the threads that share a frame's work, made once with the device.
// A run hands out numbered pieces (bands of rows) to every thread, the caller's included, and
// returns when all are done. A thread that wakes late to a run whose pieces are all taken is
// not waited for. Each thread's busy time is counted, so that the frame profile can tell how
// much of a frame each core worked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kestravo {

class BandPool {
  public:
    // threads counts the caller; 0 picks one per core (at most 16). KESTRAVO_CPU_THREADS sets
    // it from the environment.
    explicit BandPool(int threads = 0);
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;
    ~BandPool();

    int threads() const { return int(workers_.size()) + 1; }

    // Runs work(context, piece) for piece 0..pieces-1 over the threads (on the caller's alone
    // when alone is true: work too small to be worth waking the others).
    using Work = void (*)(void* context, int piece);
    void run(int pieces, Work work, void* context, bool alone = false);
    template <typename Function>
    void run(int pieces, Function& function, bool alone = false) {
        run(
            pieces, [](void* f, int piece) { (*static_cast<Function*>(f))(piece); }, &function,
            alone);
    }

    // Milliseconds each thread spent on pieces since the pool was made (thread 0 the caller).
    std::vector<double> busyMs() const;

  private:
    // What one run hands out, as a worker copies it.
    struct Run {
        std::uint32_t generation = 0;
        int pieces = 0;
        Work work = nullptr;
        void* context = nullptr;
    };

    void workerLoop(int index);
    // Takes pieces of the run until none is left; false when it took none.
    bool takePieces(const Run& run);
    // Waits for a run newer than seen (or the end): false at the end.
    bool awaitRun(std::uint32_t seen, Run* run);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    Run current_;
    std::atomic<std::uint32_t> generation_{0};
    // The run's generation (high half) and the next piece to take (low half): a piece is taken
    // only while the generation is the taker's own.
    std::atomic<std::uint64_t> ticket_{0};
    // Pieces of the run not yet done.
    std::atomic<int> remaining_{0};
    std::vector<std::atomic<std::int64_t>> busyNs_;
};

}  // namespace kestravo
