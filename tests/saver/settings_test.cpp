/*
 * Checks how the host loads its ini settings and writes the breadcrumb back into the same file.
 * Each table row writes an ini through the fixture, builds a host, and compares the loaded
 * settings and the star count with the row. Values out of range or malformed fall back to the
 * defaults. Loading leaves File=START; a clean shutdown leaves File=OK with Line=0, and a recorded
 * error leaves its file and line. Other keys in the file survive these writes.
 */
#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "tests/host/fake_host_fixture.h"

namespace kestravo::testing {
namespace {

// One row holds the ini text and what the host must report; stars follows showLevel in every row:
// 2 gives 600, 4 gives 700 and 12 gives 1100, so 500 plus 50 per level.
struct SettingsCase {
    const char* name;
    const char* ini;
    int showLevel;
    int particleLevel;
    bool smoke;
    bool reflect;
    int displayWidth, displayHeight;
    int bufferWidth, bufferHeight;
    int stars;
};

class SettingsTable : public HostFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTable, LoadsTheRecordAndWritesStart) {
    const SettingsCase& c = GetParam();
    writeIni(c.ini);
    const Settings& settings = makeHost().getSettings();
    EXPECT_EQ(settings.showLevel, c.showLevel);
    EXPECT_EQ(settings.particleLevel, c.particleLevel);
    EXPECT_EQ(settings.smoke, c.smoke);
    EXPECT_EQ(settings.reflect, c.reflect);
    EXPECT_EQ(settings.displayWidth, c.displayWidth);
    EXPECT_EQ(settings.displayHeight, c.displayHeight);
    EXPECT_EQ(settings.bufferWidth, c.bufferWidth);
    EXPECT_EQ(settings.bufferHeight, c.bufferHeight);
    EXPECT_EQ(host->getStarCount(), c.stars);
    // A load that works leaves File=START and queues no quit (-1), where the load without Direct3D
    // queues 1.
    EXPECT_NE(readIni().find("File=START"), std::string::npos);
    EXPECT_EQ(pendingQuit(), -1);
}

// The fake adapter 0 runs at 1280 x 1024, the default resolution.
const SettingsCase kSettingsCases[] = {
    {"Empty", "", 4, 2, true, false, 1280, 1024, 512, 512, 700},
    {"BurstelTooHigh", "[main]\nBurstel=11\n", 4, 2, true, false, 1280, 1024, 512, 512, 700},
    {"BurstelNegative", "[main]\nBurstel=-1\n", 4, 2, true, false, 1280, 1024, 512, 512, 700},
    {"BurstelTop", "[main]\nBurstel=10\n", 12, 2, true, false, 1280, 1024, 512, 512, 1100},
    {"BurstelZero", "[main]\nBurstel=0\n", 2, 2, true, false, 1280, 1024, 512, 512, 600},
    {"ParticleTooHigh", "[main]\nParticle=11\n", 4, 2, true, false, 1280, 1024, 512, 512, 700},
    {"FlagsOnlyWhenOne", "[main]\nSmoke=2\nReflect=1\n", 4, 2, false, true, 1280, 1024, 512, 512,
     700},
    {"SmallBuffer", "[main]\nBuffer=125x 125\n", 4, 2, true, false, 1280, 1024, 125, 125, 700},
    {"DisplayWithBlanks", "[main]\nDisplay=1024 x 768\n", 4, 2, true, false, 1024, 768, 512, 512,
     700},
    {"DisplayWithoutBlanks", "[main]\nDisplay=1024x768\n", 4, 2, true, false, 1024, 768, 512, 512,
     700},
    // A blank before the x stops the buffer's second number: it keeps its start value.
    {"BufferBlankBeforeX", "[main]\nBuffer=512 x 512\n", 4, 2, true, false, 1280, 1024, 512, 0,
     700},
    {"DisplayText", "[main]\nDisplay=big\n", 4, 2, true, false, 0, 0, 512, 512, 700},
};

// In the rows, Burstel b in 0..10 gives show level b + 2 (0 gives 2, 10 gives 12), and 11 or -1
// keeps 4; Smoke and Reflect are true only for 1; Display=big gives 0 x 0.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsTable, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, CleanShutdownLeavesOkAndFailureRecordsItsLocation) {
    makeHost().shutdown();
    EXPECT_NE(readIni().find("File=OK"), std::string::npos);
    EXPECT_NE(readIni().find("Line=0"), std::string::npos);

    recordError(".\\ScreenMain.cpp", 316);
    host->shutdown();
    EXPECT_NE(readIni().find("File=ScreenMain.cpp"), std::string::npos);
    EXPECT_NE(readIni().find("Line=316"), std::string::npos);
}

TEST_F(HostFixture, NoDirect3DAtLoadRecordsSixtyAndQuits) {
    currentFake() = nullptr;
    makeHost();
    EXPECT_EQ(errorLocation().line, 60);
    EXPECT_STREQ(errorLocation().name, "ScreenMain");
    EXPECT_EQ(pendingQuit(), 1);
    EXPECT_NE(readIni().find("File=START"), std::string::npos);
}

// Writing the breadcrumb rewrites the ini but leaves other keys, here Burstel=5, in place.
TEST_F(HostFixture, KeepsTheOtherKeysWhenWritingTheBreadcrumb) {
    writeIni("[main]\nBurstel=5\n");
    makeHost();
    EXPECT_NE(readIni().find("Burstel=5"), std::string::npos);
}

}  // namespace
}  // namespace kestravo::testing
