// Inside the CPU device: the threads that share a frame's work, made once with the device.
// A run hands out numbered pieces (bands of rows) to every thread, the caller's included, and
// returns when all are done. Each thread's busy time is counted, so that the frame profile can
// tell how much of a frame each core worked.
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

    // Runs work(context, piece) for piece 0..pieces-1 over the threads.
    using Work = void (*)(void* context, int piece);
    void run(int pieces, Work work, void* context);
    template <typename Function>
    void run(int pieces, Function& function) {
        run(
            pieces, [](void* f, int piece) { (*static_cast<Function*>(f))(piece); }, &function);
    }

    // Milliseconds each thread spent on pieces since the pool was made (thread 0 the caller).
    std::vector<double> busyMs() const;

  private:
    void workerLoop(int index);
    void takePieces(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t generation_ = 0;
    int working_ = 0;
    bool stopping_ = false;
    Work work_ = nullptr;
    void* context_ = nullptr;
    int pieces_ = 0;
    std::atomic<int> next_{0};
    std::vector<std::atomic<std::int64_t>> busyNs_;
};

}  // namespace kestravo
