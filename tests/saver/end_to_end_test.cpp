// The program itself: headless runs, the modes that need no window, and the full-screen saver
// on its own Xvfb server closed by a key press.
#include <gtest/gtest.h>

#include "tests/support/xvfb_server.h"
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kestravo {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(KESTRAVO_BINARY_DIR) + "/kestravo";

// Runs the program with the settings file at iniPath; returns its exit code (-1: killed).
pid_t start(const std::vector<std::string>& args, const std::string& iniPath,
            const std::string& display = "") {
    pid_t child = fork();
    if (child == 0) {
        setenv("KESTRAVO_INI", iniPath.c_str(), 1);
        unsetenv("XSCREENSAVER_WINDOW");
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// The exit code; a program still running after two minutes is killed (-1): it hung.
int finish(pid_t child) {
    int status = 0;
    for (int waited = 0; waited < 1200; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool onPath(const char* tool) {
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kProgram)) {
            GTEST_SKIP() << "the program is not built";
        }
        folder = fs::temp_directory_path() /
                 ("kestravo-e2e-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        ini = (folder / "zefScr.ini").string();
    }
    void TearDown() override {
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }
    int run(const std::vector<std::string>& args, const std::string& display = "") {
        return finish(start(args, ini, display));
    }
    int headless(const std::string& out, int frames = 4) {
        return run({"--headless", "--frames", std::to_string(frames), "--every", "2", "--size",
                    "64x48", "--clock", "1000", "--out", (folder / out).string()});
    }

    fs::path folder;
    std::string ini;
};

TEST_F(Program, ModesWithoutAWindow) {
    EXPECT_EQ(run({"/x"}), 255);
    EXPECT_EQ(run({"/a", "5"}), 0);
    EXPECT_EQ(run({"/c"}), 1);  // no X display to show the options dialog on
    // The host starts in every mode, also when only the options would open.
    EXPECT_NE(readFile(ini).find("File=START"), std::string::npos);
}

TEST_F(Program, HeadlessRunsAreRepeatableAndEndCleanly) {
    ASSERT_EQ(headless("first"), 0);
    EXPECT_NE(readFile(ini).find("File=OK"), std::string::npos);
    ASSERT_EQ(headless("second"), 0);
    for (const char* name : {"frame_000002.png", "frame_000004.png"}) {
        SCOPED_TRACE(name);
        std::string first = readFile(folder / "first" / name);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, readFile(folder / "second" / name));
    }
    EXPECT_FALSE(fs::exists(folder / "first" / "frame_000001.png"));
}

TEST_F(Program, ABufferThatCannotBeMadeEndsWithOneAndLeavesStart) {
    std::ofstream(ini) << "[main]\nBuffer=0x0\n";
    EXPECT_EQ(headless("out"), 1);
    EXPECT_NE(readFile(ini).find("File=START"), std::string::npos);
}

TEST_F(Program, FullScreenSaverClosesOnAKeyPress) {
    if (!onPath("Xvfb") || !onPath("xdotool")) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    testing::XvfbServer server("800x600x24");
    ASSERT_TRUE(server.running());
    const std::string display = server.name();

    EXPECT_EQ(run({"/p", "0x7ffffff0"}, display), 1);  // no such window

    pid_t saver = start({"/s"}, ini, display);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string key = "DISPLAY=" + display + " xdotool key space";
    EXPECT_EQ(std::system(key.c_str()), 0);
    EXPECT_EQ(finish(saver), 0);
    std::string breadcrumb = readFile(ini);
    EXPECT_NE(breadcrumb.find("File=OK"), std::string::npos);
    EXPECT_NE(breadcrumb.find("Line=0"), std::string::npos);
}

}  // namespace
}  // namespace kestravo
