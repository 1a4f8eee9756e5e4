/*
 * Checks that a handler set with setMessageBoxHandler receives every MessageBoxA call as caption
 * and text, and that with no handler and no display variables the message is written to standard
 * error as the caption, a colon and the text.
 */
#include "platform/system/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx_effect.h"

namespace kestravo {
namespace {

// Filled by remember, one "caption|text" entry per call, in call order.
std::vector<std::string> shown;

int remember(const char* text, const char* caption) {
    shown.push_back(std::string(caption) + "|" + text);
    return 1;
}

TEST(MessageBox, AReplacementSeesEveryCall) {
    shown.clear();
    setMessageBoxHandler(remember);
    EXPECT_EQ(MessageBoxA(0, "effect line 3: expected ';'", "ERROR", MB_OK), 1);
    // The expected "ERROR|" entry shows that a null text reaches the handler as an empty string.
    EXPECT_EQ(MessageBoxA(0, nullptr, "ERROR", MB_OK), 1);
    // Setting null again keeps the handler from reaching later tests in the same process.
    setMessageBoxHandler(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"ERROR|effect line 3: expected ';'", "ERROR|"}));
}

TEST(MessageBoxDeathTest, WithoutADisplayWritesToStandardError) {
    // The threadsafe style re-runs the test program for the child, so unsetting the display
    // variables affects only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            MessageBoxA(0, "no shaders", "ERROR", MB_OK);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "ERROR: no shaders");
}

}  // namespace
}  // namespace kestravo
