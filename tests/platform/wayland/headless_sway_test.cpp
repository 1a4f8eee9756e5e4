// The headless sway the Wayland tests run against: it starts as a throwaway user, adds outputs,
// shows black where no client draws, and takes keys from a virtual keyboard.
#include "tests/support/headless_sway.h"

#include <gtest/gtest.h>

namespace kestravo::testing {
namespace {

TEST(HeadlessSway, TwoBlackOutputsThatTakeScreenshotsAndKeys) {
    if (!toolOnPath("sway") || !toolOnPath("grim") || !toolOnPath("wtype")) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running()) << readWholeFile((sway.folder() / "sway.log").string());
    ASSERT_TRUE(sway.createOutput());

    std::string outputs = sway.outputs();
    for (const char* name : {"HEADLESS-1", "HEADLESS-2"}) {
        EXPECT_NE(outputs.find(name), std::string::npos) << outputs;
        std::optional<ScreenPicture> picture = sway.screenshot(name);
        ASSERT_TRUE(picture.has_value()) << name;
        EXPECT_EQ(picture->width(), 640);
        EXPECT_EQ(picture->height(), 480);
        EXPECT_TRUE(picture->isBlack({0, 0, 640, 480})) << name;
    }
    EXPECT_TRUE(sway.typeKey("space"));
}

}  // namespace
}  // namespace kestravo::testing
