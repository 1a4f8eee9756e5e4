// Where a full-screen head's picture goes among the monitors: the window's share of its own
// monitor, and in it the picture at its own aspect, centred.
#include "platform/d3d9/picture_placement.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kestravo {
namespace {

auto parts(const RECT& r) {
    return std::tuple(r.left, r.top, r.right, r.bottom);
}

// Two 1024 x 768 monitors with the primary (adapter 0) on the right, and a third below.
const std::vector<RECT> kMonitors = {{1024, 0, 2048, 768}, {0, 0, 1024, 768}, {0, 768, 800, 1368}};

struct AreaCase {
    const char* what;
    RECT window;
    std::size_t adapter;
    RECT expected;  // window coordinates
};

TEST(PicturePlacement, AHeadShowsOnItsMonitorsPartOfTheWindow) {
    const AreaCase cases[] = {
        {"whole screen, primary", {0, 0, 2048, 1368}, 0, {1024, 0, 2048, 768}},
        {"whole screen, second", {0, 0, 2048, 1368}, 1, {0, 0, 1024, 768}},
        {"window over the seam", {512, 100, 1536, 600}, 0, {512, 0, 1024, 500}},
        {"window on another monitor only", {0, 800, 400, 1100}, 0, {0, 0, 400, 300}},
        {"the larger share wins", {700, 700, 1000, 1000}, 0, {0, 68, 100, 300}},
        {"no monitor under the window", {3000, 0, 3100, 50}, 0, {0, 0, 100, 50}},
        {"adapter that is gone", {0, 0, 1024, 768}, 5, {0, 0, 1024, 768}},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parts(headArea(c.window, kMonitors, c.adapter)), parts(c.expected));
    }
}

struct FitCase {
    UINT width, height;
    RECT area;
    RECT expected;
};

TEST(PicturePlacement, ThePictureKeepsItsAspectCentredInItsArea) {
    const FitCase cases[] = {
        {1024, 768, {1024, 0, 2048, 768}, {1024, 0, 2048, 768}},  // same shape: fills it
        {1920, 1080, {0, 0, 1280, 1024}, {0, 152, 1280, 872}},    // wide in tall: bars above, below
        {1920, 1080, {0, 0, 800, 600}, {0, 75, 800, 525}},
        {640, 480, {10, 20, 1930, 1100}, {250, 20, 1690, 1100}},  // tall in wide: bars at the sides
        {3, 2, {0, 0, 100, 100}, {0, 16, 100, 83}},               // 66.7 rounds to 67
        {0, 480, {0, 0, 100, 100}, {0, 0, 0, 0}},
        {640, 480, {5, 5, 5, 100}, {5, 5, 5, 5}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(parts(fitKeepingAspect(c.width, c.height, c.area)), parts(c.expected));
    }
}

}  // namespace
}  // namespace kestravo
