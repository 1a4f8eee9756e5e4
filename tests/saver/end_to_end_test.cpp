// The program itself: headless runs, the modes that need no window, and the full-screen saver
// on its own Xvfb server closed by a key press.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/saver_program.h"
#include "tests/support/xvfb_server.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

using testing::finishSaverProgram;
using testing::readWholeFile;
using testing::saverProgramPath;
using testing::startSaverProgram;
using testing::toolOnPath;

// Each test gets its own folder under the temporary directory, named with the process id and the
// test name, so runs and tests never share a settings file.
class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP here skips the test body; folder stays empty, so TearDown removes nothing.
        if (!fs::exists(saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        folder = fs::temp_directory_path() /
                 ("kestravo-e2e-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // The settings file is only a path here: ModesWithoutAWindow depends on it not existing
        // yet.
        ini = (folder / "zefScr.ini").string();
    }
    void TearDown() override {
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }
    // Starts the program with the fixture's settings file and an optional X display, waits for it,
    // and returns what finishSaverProgram gives back, which the tests compare with exit codes.
    int run(const std::vector<std::string>& args, const std::string& display = "") {
        return finishSaverProgram(startSaverProgram(args, ini, display));
    }
    // With --every 2, four frames should leave frame_000002 and frame_000004 and no odd-numbered
    // frame. The fixed --clock is what lets two runs be compared byte for byte.
    int headless(const std::string& out, int frames = 4) {
        return run({"--headless", "--frames", std::to_string(frames), "--every", "2", "--size",
                    "64x48", "--clock", "1000", "--out", (folder / out).string()});
    }

    fs::path folder;
    std::string ini;
};

TEST_F(Program, ModesWithoutAWindow) {
    EXPECT_EQ(run({"/x"}), 255);
    EXPECT_FALSE(fs::exists(ini));  // a refused command line touches no file
    // Password mode exits 0 and creates the settings file with its File=START line.
    EXPECT_EQ(run({"/a", "5"}), 0);
    // The host starts in every mode that runs.
    EXPECT_NE(readWholeFile(ini).find("File=START"), std::string::npos);
    // The same file is reused, so the line checked next is the one this run rewrote.
    EXPECT_EQ(run({"/c"}), 1);  // no X display to show the options dialog on
    // The breadcrumb names where the dialog's run failed.
    std::string crumb = readWholeFile(ini);
    EXPECT_EQ(crumb.find("File=START"), std::string::npos) << crumb;
    EXPECT_NE(crumb.find("File="), std::string::npos) << crumb;
}

// Two runs with the same options must write identical PNGs and both leave File=OK.
TEST_F(Program, HeadlessRunsAreRepeatableAndEndCleanly) {
    ASSERT_EQ(headless("first"), 0);
    EXPECT_NE(readWholeFile(ini).find("File=OK"), std::string::npos);
    ASSERT_EQ(headless("second"), 0);
    for (const char* name : {"frame_000002.png", "frame_000004.png"}) {
        SCOPED_TRACE(name);
        std::string first = readWholeFile(folder / "first" / name);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, readWholeFile(folder / "second" / name));
    }
    EXPECT_FALSE(fs::exists(folder / "first" / "frame_000001.png"));
}

// Buffer=0x0 makes the run end with 1, and the file then names a failing File other than START.
TEST_F(Program, ABufferThatCannotBeMadeEndsWithOneAndNamesWhere) {
    std::ofstream(ini) << "[main]\nBuffer=0x0\n";
    EXPECT_EQ(headless("out"), 1);
    std::string crumb = readWholeFile(ini);
    EXPECT_EQ(crumb.find("File=START"), std::string::npos) << crumb;
    EXPECT_NE(crumb.find("File="), std::string::npos) << crumb;
    // A Line other than 0 shows that a real location was recorded.
    EXPECT_EQ(crumb.find("Line=0\n"), std::string::npos) << crumb;
}

// The saver gets its own 800x600 Xvfb server, so it never touches the tester's display.
TEST_F(Program, FullScreenSaverClosesOnAKeyPress) {
    if (!toolOnPath("Xvfb") || !toolOnPath("xdotool")) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    testing::XvfbServer server("800x600x24");
    ASSERT_TRUE(server.running());
    const std::string display = server.name();

    EXPECT_EQ(run({"/p", "0x7ffffff0"}, display), 1);  // no such window

    pid_t saver = startSaverProgram({"/s"}, ini, display);
    // The wait lets the saver start before the key is sent; the space then has to close it with
    // exit code 0.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string key = "DISPLAY=" + display + " xdotool key space";
    EXPECT_EQ(std::system(key.c_str()), 0);
    EXPECT_EQ(finishSaverProgram(saver), 0);
    std::string breadcrumb = readWholeFile(ini);
    EXPECT_NE(breadcrumb.find("File=OK"), std::string::npos);
    // A run closed by input ends with File=OK and Line=0.
    EXPECT_NE(breadcrumb.find("Line=0"), std::string::npos);
}

}  // namespace
}  // namespace kestravo
