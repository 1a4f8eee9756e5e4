// The command line through the real program: what it prints and the exit code it ends with
// (touching no file when it shows nothing), settings given for one run winning over the
// settings file without being written to it, the show's clock, and a run without /proc.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Each test gets a new scratch folder holding the settings file, whose path is passed to every run
// of the built program, so tests can tell whether the program wrote settings by whether that file
// exists afterwards.
class ProgramCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // The check comes before the scratch folder is made, so a skipped test creates nothing.
        if (!fs::exists(saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        scratch = std::make_unique<testing::ScratchFolder>("kestravo-cli");
        folder = scratch->path();
        ini = (folder / "zefScr.ini").string();
    }

    // Both streams are read back from files once the process has ended, so they hold everything it
    // printed.
    struct Outcome {
        int exitCode;
        std::string out;
        std::string err;
    };
    // Runs without an X display, or with the one named.
    Outcome run(const std::vector<std::string>& args, const std::string& display = "") {
        // Every run reuses the same two files in the folder, so each call's Outcome reflects only
        // that run.
        std::string out = (folder / "out.txt").string(), err = (folder / "err.txt").string();
        // The exit code the tests compare is whatever finishSaverProgram returns for the started
        // process.
        int code = finishSaverProgram(startSaverProgram(args, ini, display, "", out, err));
        return {code, readWholeFile(out), readWholeFile(err)};
    }
    // Two 64x48 frames at a fixed clock of 1000 ms, so runs that differ only in settings produce
    // second frames that can be compared byte for byte; extra options go after the mode's own.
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

// The expected texts are matched as substrings, so an empty one is found in any output and checks
// nothing.
struct PrintedCase {
    std::vector<std::string> args;
    int exitCode;
    const char* inOutput;  // on standard output
    const char* inError;   // on standard error
    // Only runs that get past parsing into a mode that reads settings set this; help, version and
    // every rejected line must leave no settings file.
    bool writesSettings = false;
};

// The exit codes in the table are 0 for help, version and a finished run, 2 for a usage error, 255
// for an unknown Windows-style mode, and 1 for a failure after parsing.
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
        {{"--clock", "abc", "/s"}, 2, "", "--clock needs a number of milliseconds"},
        {{"/s", "/c"}, 2, "", "kestravo: /s and /c name different modes"},
        {{"--headless", "--frames", "1", "--size", "8x8", "--out", "o", "--window-id", "5"},
         2,
         "",
         "kestravo: --headless and --window-id name different modes"},
        {{"/a", "5", "--no-smoke"}, 0, "", "", true},
        // The options dialog without an X server says why.
        {{"/c"},
         1,
         "",
         "kestravo: the options dialog needs an X display, and DISPLAY is not set",
         true},
        {{"-c:12"}, 1, "", "the options dialog needs an X display", true},
    };
    for (const PrintedCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_NE(outcome.out.find(c.inOutput), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.inError), std::string::npos) << outcome.err;
        // Proves that printing help or rejecting a line never creates the settings file.
        EXPECT_EQ(fs::exists(ini), c.writesSettings) << "the settings file";
        // Each case then starts with no settings file, whatever the previous one did.
        fs::remove(ini);
    }
}

TEST_F(ProgramCommandLine, FailuresOutsideTheShowSayWhyAndWhatHappens) {
    // With no arguments the program opens the options dialog, which needs this display.
    Outcome nowhere = run({}, ":4093");  // no X server there
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_NE(nowhere.err.find("kestravo: the options dialog cannot open the X display :4093"),
              std::string::npos)
        << nowhere.err;
    // The dialog never opened, so the breadcrumb names where the run failed.
    EXPECT_EQ(readWholeFile(ini).find("File=START"), std::string::npos) << readWholeFile(ini);

    // Only the settings path changes, and it is longer than the 511-byte limit the error names.
    ini = (folder / std::string(600, 'k')).string();  // longer than a settings path may be
    Outcome tooLong = run(
        {"--headless", "--frames", "2", "--size", "64x48", "--out", (folder / "never").string()});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("no settings file can be used: its path is longer than 511 bytes"),
              std::string::npos)
        << tooLong.err;
    // The run must stop, not fall back to defaults, which is also why no frame is found
    // afterwards.
    EXPECT_EQ(tooLong.err.find("default settings are used"), std::string::npos) << tooLong.err;
    EXPECT_FALSE(fs::exists(folder / "never" / "frame_000001.png"));
}

// Three runs differ by one argument each: the clock's spelling at index 5, its value at index 6,
// and the output folder at index 8.
TEST_F(ProgramCommandLine, TheClockTakesOneDashOrTwoAndPicksTheShow) {
    // Large enough that the offscreen targets, which follow a small window's size, still
    // show the second frame's difference between two shows.
    std::vector<std::string> args = {"--headless", "--frames", "2",
                                     "--size",     "160x120",  "--clock",
                                     "1000",       "--out",    (folder / "two-dashes").string()};
    ASSERT_EQ(run(args).exitCode, 0);
    args[5] = "-clock";
    args[8] = (folder / "one-dash").string();
    ASSERT_EQ(run(args).exitCode, 0);
    args[6] = "5000";
    args[8] = (folder / "another").string();
    ASSERT_EQ(run(args).exitCode, 0);
    const char* frame = "frame_000002.png";
    std::string first = readWholeFile(folder / "two-dashes" / frame);
    // Without this guard, two missing frames would read as equal, empty files and pass.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, readWholeFile(folder / "one-dash" / frame));
    EXPECT_NE(first, readWholeFile(folder / "another" / frame));
}

// A chroot or a container may have no /proc: the arguments come from main's argv, the
// program's folder from what the kernel says was executed.
TEST_F(ProgramCommandLine, RunsWithoutProc) {
    // Probes whether a private mount namespace can be made at all before relying on one.
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root and unshare to hide /proc";
    }
    // The same settings file serves both runs, so only the presence of /proc differs between them.
    std::ofstream(ini) << "[main]\nBack=0\n";
    ASSERT_EQ(headless("with-proc"), 0);
    const std::string err = (folder / "err.txt").string();
    // Mounts an empty tmpfs over /proc in a private mount namespace and confirms /proc/self is
    // gone. The settings path is passed through KESTRAVO_INI, and stderr goes to the fixture's
    // error file.
    std::string command =
        "unshare -m --propagation private sh -c 'mount -t tmpfs none /proc && "
        "test ! -e /proc/self && KESTRAVO_INI=" +
        ini + " exec " + saverProgramPath() +
        " --headless --frames 2 --size 64x48 --clock 1000 --out " +
        (folder / "without-proc").string() + "' 2>" + err;
    EXPECT_EQ(std::system(command.c_str()), 0) << readWholeFile(err);
    const char* frame = "frame_000002.png";
    std::string expected = readWholeFile(folder / "with-proc" / frame);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readWholeFile(folder / "without-proc" / frame), expected);
    // A successful run leaves File=OK in the settings file even without /proc.
    EXPECT_NE(readWholeFile(ini).find("File=OK"), std::string::npos) << readWholeFile(ini);
}

TEST_F(ProgramCommandLine, SettingsOnTheCommandLineWinOverTheFileWithoutBeingWritten) {
    // The three runs use Back=0 from the file, Back=1 from the file, and Back=1 from the file
    // overridden by --no-back.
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
    // An equal frame shows --no-back took effect over the file's Back=1.
    EXPECT_EQ(without, readWholeFile(folder / "option" / frame));

    std::string after = readWholeFile(ini);
    // rfind at position 0 checks that the file still starts with its old text, comment line
    // included; text may follow, but nothing before it was rewritten.
    EXPECT_EQ(after.rfind(fileWithBack, 0), 0u) << after;
    // The option for this run must never be written into the file.
    EXPECT_EQ(after.find("Back=0"), std::string::npos) << after;
}

}  // namespace
}  // namespace kestravo
