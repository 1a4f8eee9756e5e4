#include <gtest/gtest.h>

#include "platform/d3d9/display.h"
#include "tests/host/fake_host_fixture.h"

namespace kestravo::testing {
namespace {

struct HostileCase {
    const char* name;
    const char* ini;
    int line;  // recorded location; 0: the scene is made
};

class HostileSettings : public HostFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSettings, EndInTheDocumentedResult) {
    writeIni(GetParam().ini);
    fake->recordingDevice = true;  // the reasonable case builds the whole scene
    makeHost();
    HWND window = createHeadlessWindow(1280, 1024);
    createScene(window);
    EXPECT_EQ(errorLocation().line, GetParam().line);
    EXPECT_EQ(pendingQuit(), GetParam().line == 0 ? -1 : 1);
    host->shutdown();
    destroyHeadlessWindow(window);
}

const HostileCase kHostileCases[] = {
    {"Reasonable", "[main]\nDisplay=1280 x 1024\nBuffer=256x 256\n", 0},
    {"DisplayZero", "[main]\nDisplay=0 x 0\n", 81},
    {"DisplayNegative", "[main]\nDisplay=-640 x -480\n", 81},
    {"DisplayOverflowing", "[main]\nDisplay=99999999999 x 99999999999\n", 81},
    {"DisplayHuge", "[main]\nDisplay=100000x100000\n", 81},
    {"DisplayText", "[main]\nDisplay=wide\n", 81},
    {"DisplayEmpty", "[main]\nDisplay=\n", 81},
    {"BufferZero", "[main]\nBuffer=0x0\n", 82},
    {"BufferNegative", "[main]\nBuffer=-512x-512\n", 82},
    {"BufferOverflowing", "[main]\nBuffer=99999999999x99999999999\n", 82},
    {"BufferHuge", "[main]\nBuffer=100000x100000\n", 82},
    {"BufferText", "[main]\nBuffer=lots\n", 82},
    {"BufferEmpty", "[main]\nBuffer=\n", 82},
    {"BufferBlankBeforeX", "[main]\nBuffer=512 x 512\n", 82},
};

INSTANTIATE_TEST_SUITE_P(Settings, HostileSettings, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestravo::testing
