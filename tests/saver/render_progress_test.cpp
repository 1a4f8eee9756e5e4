// The progress of a headless run: redrawn in place on a terminal no more than a few times a
// second, one line at the end elsewhere.
#include "platform/saver/render_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestravo {
namespace {

// A stream into memory and a clock moved by hand.
class ProgressTest : public ::testing::Test {
  protected:
    void SetUp() override { stream = open_memstream(&buffer, &size); }
    void TearDown() override {
        std::fclose(stream);
        std::free(buffer);
    }
    RenderProgress progress(int frames, bool terminal) {
        return RenderProgress(frames, stream, terminal, [this] { return now; });
    }
    std::string written() {
        std::fflush(stream);
        return std::string(buffer, size);
    }

    std::FILE* stream = nullptr;
    char* buffer = nullptr;
    std::size_t size = 0;
    double now = 100.0;
};

TEST_F(ProgressTest, ATerminalShowsFramesRateAndTimeLeftInPlace) {
    RenderProgress shown = progress(3600, true);
    now += 2.0;
    shown.frameDone();
    EXPECT_EQ(written(), "\rkestravo: frame 1 of 3600, 0.5 fps, 1:59:58 left\x1b[K");
    now += 2.0;
    shown.frameDone();
    EXPECT_EQ(written().substr(written().rfind('\r')),
              "\rkestravo: frame 2 of 3600, 0.5 fps, 1:59:56 left\x1b[K");
    now += 4.0;
    shown.finish();
    EXPECT_EQ(written().substr(written().rfind('\r')),
              "\r\x1b[Kkestravo: 2 of 3600 frames in 0:08, 0.2 fps\n");
}

TEST_F(ProgressTest, ATerminalIsRedrawnAtMostFourTimesASecondAndAtTheLastFrame) {
    RenderProgress shown = progress(100, true);
    for (int frame = 0; frame < 100; ++frame) {
        now += 0.01;
        shown.frameDone();
    }
    const std::string text = written();
    // One second of frames: the first frame, one every quarter second, and the last.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 5) << text;
    EXPECT_NE(text.find("frame 1 of 100,"), std::string::npos);
    EXPECT_NE(text.find("frame 100 of 100, 100.0 fps, 0:00 left"), std::string::npos);
}

TEST_F(ProgressTest, ElsewhereOnlyTheFinalLineIsWritten) {
    RenderProgress logged = progress(10, false);
    for (int frame = 0; frame < 10; ++frame) {
        now += 1.0;
        logged.frameDone();
    }
    EXPECT_EQ(written(), "");
    logged.finish();
    logged.finish();
    EXPECT_EQ(written(), "kestravo: 10 of 10 frames in 0:10, 1.0 fps\n");
}

}  // namespace
}  // namespace kestravo
