#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/d3d9/display.h"
#include "tests/host/fake_host_fixture.h"
#include "tests/support/saver_program.h"

namespace kestravo::testing {
namespace {

// A settings file as Windows Notepad saves "Unicode": UTF-16 little-endian with a byte-order
// mark. The text is ASCII.
std::string utf16LittleEndian(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

constexpr int FULL_SCREEN[2] = {1280, 1024};
constexpr int PREVIEW[2] = {160, 120};

// The breadcrumb a run leaves at its end.
const std::string ENDED_OK = "[debug]\nFile=OK\nLine=0\n";
const std::string DEVICE_REFUSED = "[debug]\nFile=Kestravo.cpp\nLine=81\n";
const std::string SCENE_REFUSED = "[debug]\nFile=Kestravo.cpp\nLine=82\n";

struct HostileCase {
    const char* name;
    std::string before;   // the settings file's bytes
    const int* window;    // FULL_SCREEN or PREVIEW
    int exitCode;         // the quit code posted; -1: none, the show runs
    int line;             // recorded location; 0: the scene is made
    std::string message;  // standard error, "{ini}" standing for the settings file's path
    std::string after;    // the settings file's bytes after the run, breadcrumb included
};

std::string displayRefused(const std::string& size) {
    return "kestravo: cannot create a " + size + " full-screen device (\"Display\" in {ini})\n";
}

std::string bufferRefused(const std::string& size) {
    return "kestravo: cannot create " + size + " render targets (\"Buffer\" in {ini})\n";
}

// A headless run tells its renderer at start and ends with one line of progress on standard
// error; the table speaks of the rest.
std::string withoutProgressLine(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        const bool told =
            line.rfind("kestravo: ", 0) == 0 && (line.find(" frames in ") != std::string::npos ||
                                                 line.rfind("kestravo: renderer: ", 0) == 0);
        if (!told) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

std::string withPath(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find("{ini}")) != std::string::npos;) {
        text.replace(at, 5, path);
    }
    return text;
}

class HostileSettings : public HostFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSettings, EndInTheDocumentedResult) {
    const HostileCase& c = GetParam();
    writeIni(c.before);
    fake->recordingDevice = true;  // the reasonable case builds the whole scene
    ::testing::internal::CaptureStderr();
    makeHost();
    HWND window = createHeadlessWindow(c.window[0], c.window[1]);
    createScene(window);
    EXPECT_EQ(errorLocation().line, c.line);
    EXPECT_EQ(pendingQuit(), c.exitCode);
    if (c.exitCode == -1) {
        // A show that runs has a camera that sees something.
        float aspect = host->getCamera().getAspect();
        EXPECT_TRUE(std::isfinite(aspect) && aspect > 0.0f) << aspect;
    }
    host->shutdown();
    destroyHeadlessWindow(window);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), withPath(c.message, iniPath));
    EXPECT_EQ(readIni(), c.after);
}

const std::string HUGE_FILE = "[main]\nBuffer=0x0\n; " + std::string(1024 * 1024, 'x') + "\n";

const HostileCase kHostileCases[] = {
    {"Reasonable", "[main]\nDisplay=1280 x 1024\nBuffer=256x 256\n", FULL_SCREEN, -1, 0, "",
     "[main]\nDisplay=1280 x 1024\nBuffer=256x 256\n" + ENDED_OK},
    {"DisplayZero", "[main]\nDisplay=0 x 0\n", FULL_SCREEN, 1, 81, displayRefused("0 x 0"),
     "[main]\nDisplay=0 x 0\n" + DEVICE_REFUSED},
    {"DisplayNegative", "[main]\nDisplay=-640 x -480\n", FULL_SCREEN, 1, 81,
     displayRefused("-640 x -480"), "[main]\nDisplay=-640 x -480\n" + DEVICE_REFUSED},
    {"DisplayOverflowing", "[main]\nDisplay=99999999999 x 99999999999\n", FULL_SCREEN, 1, 81,
     displayRefused("0 x 0"), "[main]\nDisplay=99999999999 x 99999999999\n" + DEVICE_REFUSED},
    // 2^32 + 512 must not wrap to a usable 512.
    {"DisplayWrapping", "[main]\nDisplay=4294967808 x 4294967808\n", FULL_SCREEN, 1, 81,
     displayRefused("0 x 0"), "[main]\nDisplay=4294967808 x 4294967808\n" + DEVICE_REFUSED},
    {"DisplayHuge", "[main]\nDisplay=100000x100000\n", FULL_SCREEN, 1, 81,
     displayRefused("100000 x 100000"), "[main]\nDisplay=100000x100000\n" + DEVICE_REFUSED},
    {"DisplayText", "[main]\nDisplay=wide\n", FULL_SCREEN, 1, 81, displayRefused("0 x 0"),
     "[main]\nDisplay=wide\n" + DEVICE_REFUSED},
    {"DisplayEmpty", "[main]\nDisplay=\n", FULL_SCREEN, 1, 81, displayRefused("0 x 0"),
     "[main]\nDisplay=\n" + DEVICE_REFUSED},
    // In a window the window's size and aspect stand in for a "Display" without one.
    {"PreviewDisplayZero", "[main]\nDisplay=0 x 0\n", PREVIEW, -1, 0, "",
     "[main]\nDisplay=0 x 0\n" + ENDED_OK},
    {"PreviewDisplayText", "[main]\nDisplay=abc\n", PREVIEW, -1, 0, "",
     "[main]\nDisplay=abc\n" + ENDED_OK},
    {"PreviewDisplayEmpty", "[main]\nDisplay=\n", PREVIEW, -1, 0, "",
     "[main]\nDisplay=\n" + ENDED_OK},
    {"PreviewDisplayNegative", "[main]\nDisplay=-640 x 480\n", PREVIEW, -1, 0, "",
     "[main]\nDisplay=-640 x 480\n" + ENDED_OK},
    {"BufferZero", "[main]\nBuffer=0x0\n", FULL_SCREEN, 1, 82, bufferRefused("0 x 0"),
     "[main]\nBuffer=0x0\n" + SCENE_REFUSED},
    {"BufferNegative", "[main]\nBuffer=-512x-512\n", FULL_SCREEN, 1, 82,
     bufferRefused("-512 x -512"), "[main]\nBuffer=-512x-512\n" + SCENE_REFUSED},
    {"BufferOverflowing", "[main]\nBuffer=99999999999x99999999999\n", FULL_SCREEN, 1, 82,
     bufferRefused("0 x 0"), "[main]\nBuffer=99999999999x99999999999\n" + SCENE_REFUSED},
    {"BufferWrapping", "[main]\nBuffer=4294967808x4294967808\n", FULL_SCREEN, 1, 82,
     bufferRefused("0 x 0"), "[main]\nBuffer=4294967808x4294967808\n" + SCENE_REFUSED},
    {"BufferHuge", "[main]\nBuffer=100000x100000\n", FULL_SCREEN, 1, 82,
     bufferRefused("100000 x 100000"), "[main]\nBuffer=100000x100000\n" + SCENE_REFUSED},
    {"BufferText", "[main]\nBuffer=lots\n", FULL_SCREEN, 1, 82, bufferRefused("0 x 0"),
     "[main]\nBuffer=lots\n" + SCENE_REFUSED},
    {"BufferEmpty", "[main]\nBuffer=\n", FULL_SCREEN, 1, 82, bufferRefused("0 x 0"),
     "[main]\nBuffer=\n" + SCENE_REFUSED},
    {"BufferBlankBeforeX", "[main]\nBuffer=512 x 512\n", FULL_SCREEN, 1, 82,
     bufferRefused("512 x 0"), "[main]\nBuffer=512 x 512\n" + SCENE_REFUSED},
    // Windows drops one pair of quotes around a value.
    {"DisplayQuoted", "[main]\nDisplay=\"1024 x 768\"\n", FULL_SCREEN, -1, 0, "",
     "[main]\nDisplay=\"1024 x 768\"\n" + ENDED_OK},
    // Read in its own encoding, and the breadcrumb is written in it.
    {"Utf16File", utf16LittleEndian("[main]\r\nBuffer=0x0\r\n"), FULL_SCREEN, 1, 82,
     bufferRefused("0 x 0"),
     utf16LittleEndian("[main]\r\nBuffer=0x0\r\n[debug]\r\nFile=Kestravo.cpp\r\nLine=82\r\n")},
    {"Utf8BomFile", "\xEF\xBB\xBF[main]\nBuffer=0x0\n", FULL_SCREEN, 1, 82, bufferRefused("0 x 0"),
     "\xEF\xBB\xBF[main]\nBuffer=0x0\n" + SCENE_REFUSED},
    // A lone CR ends a line.
    {"CarriageReturnsOnly", "[main]\rBuffer=0x0\r", FULL_SCREEN, 1, 82, bufferRefused("0 x 0"),
     "[main]\rBuffer=0x0\r[debug]\rFile=Kestravo.cpp\rLine=82\r"},
    // Only the breadcrumb's lines change; every other line keeps its own ending.
    {"MixedLineEnds", "[main]\nBuffer=256x 256\r\n; note\r\r\n[debug]\r\nFile=START\nLine=0\r\n",
     FULL_SCREEN, -1, 0, "",
     "[main]\nBuffer=256x 256\r\n; note\r\r\n[debug]\r\nFile=OK\nLine=0\r\n"},
    // Not a settings file: the defaults are used and the file is left alone.
    {"LargerThanOneMebibyte", HUGE_FILE, FULL_SCREEN, -1, 0,
     "kestravo: the settings file is larger than 1 MiB, so it is not one; the default settings "
     "are used ({ini})\nKestravo cannot write its settings file {ini}: File too large\n",
     HUGE_FILE},
};

INSTANTIATE_TEST_SUITE_P(Settings, HostileSettings, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same kind of files given to the program itself, headless: its exit code, its lines on
// standard error (a breadcrumb it cannot write is told too), and the settings file afterwards. A
// run that cannot make its device ends at once, its breadcrumb naming where it failed.
struct ProgramCase {
    const char* name;
    std::string before;
    const char* size;  // of the headless run; 640 x 480 and more is full screen
    int exitCode;
    std::string message;
    std::string after;
    mode_t mode = 0644;
};

// A settings file of exactly the largest size: readable, and so kept readable.
const std::string FULL_FILE = [] {
    std::string head = "[main]\nBurstel=3\n;";
    return head + std::string(1024 * 1024 - head.size() - 1, 'x') + "\n";
}();

const ProgramCase kProgramCases[] = {
    // The run's own size is its "Display", whatever the file says; refused, it is named.
    {"HeadlessSizeWinsOverTheFile", "[main]\nDisplay=0 x 0\n", "800x600", 0, "",
     "[main]\nDisplay=0 x 0\n" + ENDED_OK},
    {"HeadlessSizeRefused", "[main]\nDisplay=640 x 480\n", "100000x100000", 1,
     "kestravo: cannot create a 100000 x 100000 full-screen device (--size on the command "
     "line)\n",
     "[main]\nDisplay=640 x 480\n" + DEVICE_REFUSED},
    {"DisplayEmptyPreview", "[main]\nDisplay=\n", "64x48", 0, "", "[main]\nDisplay=\n" + ENDED_OK},
    {"BufferWrapping", "[main]\nBuffer=4294967808x4294967808\n", "64x48", 1, bufferRefused("0 x 0"),
     "[main]\nBuffer=4294967808x4294967808\n" + SCENE_REFUSED},
    {"LargerThanOneMebibyte", HUGE_FILE, "64x48", 0,
     "kestravo: the settings file is larger than 1 MiB, so it is not one; the default settings "
     "are used ({ini})\nKestravo cannot write its settings file {ini}: File too large\n",
     HUGE_FILE},
    {"ExactlyOneMebibyte", FULL_FILE, "64x48", 0,
     "Kestravo cannot write its settings file {ini}: File too large\n", FULL_FILE},
    {"ReadOnly", "[main]\r\nBurstel=3\r\n", "64x48", 0,
     "Kestravo cannot write its settings file {ini}: Permission denied\n",
     "[main]\r\nBurstel=3\r\n", 0444},
    {"Utf16", utf16LittleEndian("[main]\r\nBurstel=3\r\n"), "64x48", 0, "",
     utf16LittleEndian("[main]\r\nBurstel=3\r\n[debug]\r\nFile=OK\r\nLine=0\r\n")},
};

class HostileSettingsProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(HostileSettingsProgram, EndsAsDocumented) {
    namespace fs = std::filesystem;
    if (!fs::exists(saverProgramPath())) {
        GTEST_SKIP() << "the program is not built";
    }
    const ProgramCase& c = GetParam();
    const fs::path folder =
        fs::temp_directory_path() / ("kestravo-hostile-" + std::to_string(getpid()) + "-" + c.name);
    fs::create_directories(folder);
    const std::string ini = (folder / "zefScr.ini").string();
    std::ofstream(ini, std::ios::binary) << c.before;
    ASSERT_EQ(::chmod(ini.c_str(), c.mode), 0);
    const std::string errors = (folder / "stderr.txt").string();

    pid_t child = startSaverProgram(
        {"--headless", "--frames", "2", "--size", c.size, "--out", (folder / "out").string()}, ini,
        "", "", "", errors);
    EXPECT_EQ(finishSaverProgram(child), c.exitCode);
    EXPECT_EQ(withoutProgressLine(readWholeFile(errors)), withPath(c.message, ini));
    EXPECT_EQ(readWholeFile(ini), c.after);
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, static_cast<fs::perms>(c.mode));
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Settings, HostileSettingsProgram, ::testing::ValuesIn(kProgramCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestravo::testing
