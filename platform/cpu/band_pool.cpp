/*
 * Shares a frame's numbered pieces between worker threads and the caller. run publishes a new
 * generation under the mutex and wakes the workers. Each thread then claims pieces by bumping a
 * shared ticket that carries the generation. remaining_ counts the unfinished pieces, and run
 * waits for it to reach zero. Workers spin briefly and then sleep until the generation changes or
 * the pool stops.
 */
#include "platform/cpu/band_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kestravo {

namespace {

constexpr int MAX_THREADS = 16;
// Polls of an atomic before a thread sleeps on it: the runs of a frame come in quick
// succession, and waking a sleeping thread costs more than a short wait.
constexpr int SPINS = 1000;

// A count of zero or less falls back to the environment, then to the core count;
// hardware_concurrency may return 0, which the clamp raises to 1.
int chosenThreadCount(int asked) {
    if (asked <= 0) {
        if (const char* text = std::getenv("KESTRAVO_CPU_THREADS")) {
            asked = std::atoi(text);
        }
    }
    if (asked <= 0) {
        asked = int(std::thread::hardware_concurrency());
    }
    return std::clamp(asked, 1, MAX_THREADS);
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Generation 3 and piece 5 give 0x0000000300000005.
std::uint64_t ticketOf(std::uint32_t generation, std::uint32_t piece) {
    return std::uint64_t(generation) << 32 | piece;
}

}  // namespace

// There is one busy counter per thread, and only threads 1 to n-1 are spawned, because thread 0 is
// the caller.
BandPool::BandPool(int threads) : busyNs_(std::size_t(chosenThreadCount(threads))) {
    const int count = int(busyNs_.size());
    for (int i = 1; i < count; ++i) {
        workers_.emplace_back([this, i] { workerLoop(i); });
    }
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Bumping the generation ends a worker's spin early, so it goes on to the lock and sees
        // stopping_.
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

bool BandPool::takePieces(const Run& run) {
    bool took = false;
    std::uint64_t ticket = ticket_.load();
    while (std::uint32_t(ticket >> 32) == run.generation &&
           int(std::uint32_t(ticket)) < run.pieces) {
        // On failure, ticket holds the fresh value and the loop checks it again, so each piece is
        // taken once even when threads race.
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1)) {
            continue;
        }
        took = true;
        run.work(run.context, int(std::uint32_t(ticket)));
        // The thread that finishes the last piece wakes the wait in run.
        if (remaining_.fetch_sub(1) == 1) {
            remaining_.notify_all();
        }
        ticket = ticket_.load();
    }
    return took;
}

bool BandPool::awaitRun(std::uint32_t seen, Run* run) {
    for (int spin = 0; spin < SPINS && generation_.load() == seen; ++spin) {
        relax();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Checks current_ under the lock rather than generation_, so the run copied below is complete.
    wake_.wait(lock, [&] { return stopping_ || current_.generation != seen; });
    *run = current_;
    return !stopping_;
}

void BandPool::workerLoop(int index) {
    Run run;
    // run.generation starts at 0 and then holds the last run seen, so each run is picked up once.
    while (awaitRun(run.generation, &run)) {
        const std::int64_t start = nowNs();
        if (takePieces(run)) {
            busyNs_[std::size_t(index)].fetch_add(nowNs() - start, std::memory_order_relaxed);
        }
    }
}

void BandPool::run(int pieces, Work work, void* context, bool alone) {
    if (pieces <= 0) {
        return;
    }
    const std::int64_t start = nowNs();
    if (workers_.empty() || pieces == 1 || alone) {
        for (int piece = 0; piece < pieces; ++piece) {
            work(context, piece);
        }
        busyNs_[0].fetch_add(nowNs() - start, std::memory_order_relaxed);
        return;
    }
    Run run;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run = Run{current_.generation + 1, pieces, work, context};
        remaining_.store(pieces);
        ticket_.store(ticketOf(run.generation, 0));
        current_ = run;
        generation_.store(run.generation);
    }
    wake_.notify_all();
    takePieces(run);
    busyNs_[0].fetch_add(nowNs() - start, std::memory_order_relaxed);
    // Only pieces another thread took are left: wait for them.
    for (int spin = 0; spin < SPINS && remaining_.load() != 0; ++spin) {
        relax();
    }
    // The loop reads remaining_ again after each wake, because a wake can come before the count
    // reaches zero.
    for (int left = remaining_.load(); left != 0; left = remaining_.load()) {
        remaining_.wait(left);
    }
}

std::vector<double> BandPool::busyMs() const {
    std::vector<double> ms;
    for (const auto& ns : busyNs_) {
        ms.push_back(double(ns.load(std::memory_order_relaxed)) / 1.0e6);
    }
    return ms;
}

}  // namespace kestravo
