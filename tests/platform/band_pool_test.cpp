// The CPU device's pool of threads: every piece of every run is done exactly once, before the
// run returns, however the runs follow each other and whichever thread wakes late.
#include "platform/cpu/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kestravo::testing {
namespace {

TEST(BandPool, DoesEachPieceOfEachRunOnceBeforeTheRunReturns) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        BandPool pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        std::vector<std::atomic<int>> done(64);
        // Runs of every size in quick succession (late workers meet newer runs), some on the
        // caller's thread alone.
        for (int run = 0; run < 3000; ++run) {
            const int pieces = run % 64 + 1;
            for (int i = 0; i < pieces; ++i) {
                done[std::size_t(i)].store(0);
            }
            auto work = [&](int piece) { done[std::size_t(piece)].fetch_add(1); };
            pool.run(pieces, work, run % 7 == 0);
            for (int i = 0; i < pieces; ++i) {
                ASSERT_EQ(done[std::size_t(i)].load(), 1) << "run " << run << " piece " << i;
            }
        }
        const std::vector<double> busy = pool.busyMs();
        ASSERT_EQ(int(busy.size()), threads);
        EXPECT_GT(busy[0], 0.0);
    }
}

}  // namespace
}  // namespace kestravo::testing
