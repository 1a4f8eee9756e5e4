// The command line through the real program: what it prints and the exit code it ends with,
// and settings given for one run winning over the settings file without being written to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/saver_program.h"
#include "tests/support/scratch_folder.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

using testing::finishSaverProgram;
using testing::readWholeFile;
using testing::saverProgramPath;
using testing::startSaverProgram;

class ProgramCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        scratch = std::make_unique<testing::ScratchFolder>("kestravo-cli");
        folder = scratch->path();
        ini = (folder / "zefScr.ini").string();
    }

    struct Outcome {
        int exitCode;
        std::string out;
        std::string err;
    };
    // Runs without an X display.
    Outcome run(const std::vector<std::string>& args) {
        std::string out = (folder / "out.txt").string(), err = (folder / "err.txt").string();
        int code = finishSaverProgram(startSaverProgram(args, ini, "", "", out, err));
        return {code, readWholeFile(out), readWholeFile(err)};
    }
    int headless(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--headless", "--frames", "2",
                                         "--size",     "64x48",    "--clock",
                                         "1000",       "--out",    (folder / out).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args).exitCode;
    }

    std::unique_ptr<testing::ScratchFolder> scratch;
    fs::path folder;
    std::string ini;
};

struct PrintedCase {
    std::vector<std::string> args;
    int exitCode;
    const char* inOutput;  // on standard output
    const char* inError;   // on standard error
};

TEST_F(ProgramCommandLine, AnswersEachFormWithItsTextAndExitCode) {
    const PrintedCase cases[] = {
        {{"--help"}, 0, "--window-id ID", ""},
        {{"-help"}, 0, "--no-multi-head", ""},
        {{"--version"}, 0, "kestravo 1.0.0\n", ""},
        {{"--bogus"}, 2, "", "kestravo: unknown option --bogus\nTry 'kestravo --help'"},
        {{"--root", "--burstel", "11"}, 2, "", "--burstel: needs a whole number in 0..10"},
        {{"--display", "0x480", "/s"}, 2, "", "--display: needs WIDTHxHEIGHT"},
        {{"--window-id", "nowhere"}, 2, "", "--window-id needs a window id"},
        {{"--idle", "0"}, 2, "", "--idle needs a whole number of seconds from 1 to 4294967"},
        {{"-idle", "-3"}, 2, "", "-idle needs a whole number of seconds"},
        {{"--idle=soon"}, 2, "", "--idle needs a whole number of seconds"},
        {{"/x"}, 255, "", "unknown mode /x"},
        {{"/a", "5", "--no-smoke"}, 0, "", ""},
    };
    for (const PrintedCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_NE(outcome.out.find(c.inOutput), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.inError), std::string::npos) << outcome.err;
    }
}

TEST_F(ProgramCommandLine, SettingsOnTheCommandLineWinOverTheFileWithoutBeingWritten) {
    std::ofstream(ini) << "[main]\nBack=0\n";
    ASSERT_EQ(headless("without-back"), 0);
    const std::string fileWithBack = "[main]\nBack=1\n; kept as it is\n";
    std::ofstream(ini) << fileWithBack;
    ASSERT_EQ(headless("with-back"), 0);
    ASSERT_EQ(headless("option", {"--no-back"}), 0);

    const char* frame = "frame_000002.png";
    std::string without = readWholeFile(folder / "without-back" / frame);
    ASSERT_FALSE(without.empty());
    EXPECT_NE(without, readWholeFile(folder / "with-back" / frame)) << "the city changes nothing";
    EXPECT_EQ(without, readWholeFile(folder / "option" / frame));

    std::string after = readWholeFile(ini);
    EXPECT_EQ(after.rfind(fileWithBack, 0), 0u) << after;
    EXPECT_EQ(after.find("Back=0"), std::string::npos) << after;
}

}  // namespace
}  // namespace kestravo
