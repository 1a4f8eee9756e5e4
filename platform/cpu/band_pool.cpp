#include "platform/cpu/band_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kestravo {

namespace {

constexpr int MAX_THREADS = 16;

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

}  // namespace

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
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void BandPool::takePieces(int index) {
    const std::int64_t start = nowNs();
    for (int piece = next_.fetch_add(1); piece < pieces_; piece = next_.fetch_add(1)) {
        work_(context_, piece);
    }
    busyNs_[std::size_t(index)].fetch_add(nowNs() - start, std::memory_order_relaxed);
}

void BandPool::workerLoop(int index) {
    std::uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
        }
        takePieces(index);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --working_;
        }
        done_.notify_one();
    }
}

void BandPool::run(int pieces, Work work, void* context) {
    if (pieces <= 0) {
        return;
    }
    if (workers_.empty() || pieces == 1) {
        const std::int64_t start = nowNs();
        for (int piece = 0; piece < pieces; ++piece) {
            work(context, piece);
        }
        busyNs_[0].fetch_add(nowNs() - start, std::memory_order_relaxed);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = work;
        context_ = context;
        pieces_ = pieces;
        next_.store(0);
        working_ = int(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    takePieces(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return working_ == 0; });
}

std::vector<double> BandPool::busyMs() const {
    std::vector<double> ms;
    for (const auto& ns : busyNs_) {
        ms.push_back(double(ns.load(std::memory_order_relaxed)) / 1.0e6);
    }
    return ms;
}

}  // namespace kestravo
