// The saver as a Wayland client under a real headless sway (layer shell) and weston (no layer
// shell: the xdg_toplevel fallback), and full screen through sway's XWayland. Another client's
// full-screen window of one colour lies below, so that "the show covers the output" means the
// colour is gone from the screenshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/headless_sway.h"
#include "tests/support/saver_program.h"

namespace kestravo::testing {
namespace {

using std::chrono::seconds;

constexpr std::uint32_t kMagenta = 0xff00ff;
// What sway shows where no background program draws.
constexpr std::uint32_t kSwayGrey = 0x3f3f3f;

const std::string& testClientPath() {
    static const std::string path =
        reachableProgram(std::string(KESTRAVO_BINARY_DIR) + "/kestravo_wayland_test_client");
    return path;
}

bool haveSway() {
    return toolOnPath("sway") && toolOnPath("grim") && toolOnPath("wtype");
}

int pixelsOf(const ScreenPicture& picture, std::uint32_t colour) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += picture.at(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

Area whole(const ScreenPicture& picture) {
    return {0, 0, picture.width(), picture.height()};
}

// The show is on the output: the colour below is gone, and it is neither all black nor sway's
// own grey.
bool showsTheShow(const HeadlessSway& sway, const std::string& output) {
    std::optional<ScreenPicture> picture = sway.screenshot(output);
    if (!picture.has_value()) {
        return false;
    }
    int all = picture->width() * picture->height();
    picture->keep("wayland-" + output);
    return pixelsOf(*picture, kMagenta) < all / 100 && pixelsOf(*picture, kSwayGrey) < all / 2 &&
           picture->litPixels(whole(*picture), 16) > all / 50;
}

bool isBlack(const HeadlessSway& sway, const std::string& output) {
    std::optional<ScreenPicture> picture = sway.screenshot(output);
    return picture.has_value() && picture->isBlack(whole(*picture));
}

bool isMagenta(const HeadlessSway& sway, const std::string& output) {
    std::optional<ScreenPicture> picture = sway.screenshot(output);
    return picture.has_value() &&
           pixelsOf(*picture, kMagenta) > picture->width() * picture->height() * 9 / 10;
}

// A headless weston (no layer shell) as a throwaway user, at the socket "weston".
class HeadlessWeston {
  public:
    HeadlessWeston() {
        static int made = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("kestravo-weston-" + std::to_string(getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        chmod(folder_.c_str(), 0700);
        user_.own(folder_);
        pid_ = user_.start({"/usr/bin/weston", "--backend=headless-backend.so", "--width=800",
                            "--height=600", "--socket=weston", "--idle-time=0"},
                           environment(), "", (folder_ / "weston.log").string());
        eventually([&] { return std::filesystem::exists(folder_ / "weston.lock"); }, seconds(20));
    }
    ~HeadlessWeston() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            finishSaverProgram(pid_, seconds(5));
        }
        user_.endProcesses();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool running() const {
        return pid_ > 0 && std::filesystem::exists(folder_ / "weston.lock") &&
               !waitForSaverExit(pid_, std::chrono::milliseconds(0));
    }
    const std::filesystem::path& folder() const { return folder_; }
    const ThrowawayUser& user() const { return user_; }
    pid_t startClient(const std::vector<std::string>& argv, std::vector<std::string> extra,
                      const std::string& outputPath, const std::string& errorPath) const {
        std::vector<std::string> all = environment();
        all.push_back("WAYLAND_DISPLAY=weston");
        all.insert(all.end(), extra.begin(), extra.end());
        return user_.start(argv, all, outputPath, errorPath);
    }

  private:
    std::vector<std::string> environment() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + folder_.string(),
                "XDG_RUNTIME_DIR=" + folder_.string()};
    }
    ThrowawayUser user_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// The saver and its settings file in the compositor user's folder.
template <class Compositor>
class WaylandSaver {
  public:
    WaylandSaver(const Compositor& sway, const std::string& settings) : sway_(sway) {
        ini_ = sway.folder() / "zefScr.ini";
        errors_ = sway.folder() / "saver.err";
        std::ofstream(ini_) << settings;
        sway.user().own(ini_);
    }
    ~WaylandSaver() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void start(const std::vector<std::string>& args, std::vector<std::string> environment = {}) {
        std::vector<std::string> argv{saverProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        environment.push_back("KESTRAVO_INI=" + ini_.string());
        pid_ = sway_.startClient(argv, environment, "", errors_.string());
    }
    bool running() const {
        return pid_ > 0 && !waitForSaverExit(pid_, std::chrono::milliseconds(0));
    }
    // The exit code (-1: still running after the limit, then killed).
    int finish(std::chrono::milliseconds limit = seconds(30)) {
        int code = finishSaverProgram(pid_, limit);
        pid_ = -1;
        return code;
    }
    void signal(int number) const { kill(pid_, number); }
    pid_t pid() const { return pid_; }
    std::string breadcrumb() const { return readWholeFile(ini_.string()); }
    std::string errors() const { return readWholeFile(errors_.string()); }

  private:
    const Compositor& sway_;
    std::filesystem::path ini_, errors_;
    pid_t pid_ = -1;
};

// Another client's full-screen window of one colour on each output.
void fillOutputs(const HeadlessSway& sway, int outputs) {
    for (int output = 0; output < outputs; ++output) {
        sway.startClient({testClientPath(), "fill", "ff00ff", std::to_string(output)});
        ASSERT_TRUE(eventually(
            [&] { return isMagenta(sway, "HEADLESS-" + std::to_string(output + 1)); }, seconds(20)))
            << "output " << output + 1;
    }
}

// The show on every output, whichever renderer draws it: the CPU renderer's pictures go through
// shared memory, with no EGL at all.
struct RendererCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> environment;
};

const RendererCase kRenderers[] = {
    {"Gl", {"--renderer", "gl"}, {}},
    {"Cpu",
     {"--renderer", "cpu", "--wayland"},
     {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"}},
};

void PrintTo(const RendererCase& renderer, std::ostream* out) {
    *out << renderer.name;
}

// Starts the saver with the arguments and environment given and the renderer's.
template <class Compositor>
void startWithRenderer(WaylandSaver<Compositor>& saver, std::vector<std::string> args,
                       std::vector<std::string> environment, const RendererCase& renderer) {
    args.insert(args.end(), renderer.args.begin(), renderer.args.end());
    environment.insert(environment.end(), renderer.environment.begin(), renderer.environment.end());
    saver.start(args, environment);
}

class WaylandSaverRenderers : public ::testing::TestWithParam<RendererCase> {
  protected:
    template <class Compositor>
    void start(WaylandSaver<Compositor>& saver, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}) const {
        startWithRenderer(saver, args, environment, GetParam());
    }
};

TEST_P(WaylandSaverRenderers, MultiHeadCoversEveryOutputAboveOtherWindowsAndAKeyEndsIt) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    ASSERT_TRUE(sway.createOutput());
    fillOutputs(sway, 2);

    WaylandSaver saver(sway, "[main]\nMultiHead=1\n");
    start(saver, {"/s"});
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)))
        << saver.errors();
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-2"); }, seconds(30)));

    ASSERT_TRUE(sway.typeKey("space"));
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
    EXPECT_NE(saver.breadcrumb().find("File=OK"), std::string::npos) << saver.breadcrumb();
}

// A Display setting of another shape than the output's is scaled onto it keeping its shape:
// 640 x 360 on a 640 x 480 output, between bars of 60 rows.
TEST_P(WaylandSaverRenderers, ADisplaySizeOfAnotherShapeShowsBetweenBlackBars) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    fillOutputs(sway, 1);
    WaylandSaver saver(sway, "");
    start(saver, {"/s", "--display", "640x360"});
    const Area picture{0, 60, 640, 420};
    std::optional<ScreenPicture> shown;
    EXPECT_TRUE(eventually(
        [&] {
            shown = sway.screenshot("HEADLESS-1");
            return shown.has_value() && shown->width() == 640 && shown->height() == 480 &&
                   pixelsOf(*shown, kMagenta) == 0 &&
                   shown->litPixels(picture, 16) > picture.width() * picture.height() / 50;
        },
        seconds(60)))
        << saver.errors();
    ASSERT_TRUE(shown.has_value());
    shown->keep(std::string("wayland-letterbox-") + GetParam().name);
    EXPECT_TRUE(shown->isBlack({0, 0, 640, 60})) << "the picture reaches over the bar above";
    EXPECT_TRUE(shown->isBlack({0, 420, 640, 480})) << "the picture reaches over the bar below";
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
}

TEST(WaylandSaver, OneHeadLeavesTheOtherOutputsBlackAndCoversAnOutputThatComes) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    ASSERT_TRUE(sway.createOutput());
    fillOutputs(sway, 2);

    // An idle daemon's line: the root window's show, with no X display, goes to Wayland.
    WaylandSaver saver(sway, "[main]\nMultiHead=0\n");
    saver.start({"--root"});
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)))
        << saver.errors();
    EXPECT_TRUE(eventually([&] { return isBlack(sway, "HEADLESS-2"); }, seconds(20)));

    // A new output, magenta where nothing covers it.
    ASSERT_TRUE(sway.createOutput());
    ASSERT_TRUE(sway.swaymsg("output HEADLESS-3 bg #ff00ff solid_color"));
    EXPECT_TRUE(eventually([&] { return isBlack(sway, "HEADLESS-3"); }, seconds(20)));
    EXPECT_TRUE(saver.running());

    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
}

TEST(WaylandSaver, AFewPointerMovesStayWithinTheBudgetAHandMovingTheMouseEndsTheShow) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    WaylandSaver saver(sway, "");
    saver.start({"/s"});
    ASSERT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)))
        << saver.errors();

    // A new pointer and two small moves: three moves the budget swallows.
    ASSERT_TRUE(sway.runClient({testClientPath(), "move", "3", "0", "2", "2"}));
    std::this_thread::sleep_for(seconds(3));
    EXPECT_TRUE(saver.running()) << "a few small moves ended the show";

    // A hand moving the mouse: more moves than the budget holds, far from where it started.
    ASSERT_TRUE(sway.runClient({testClientPath(), "move", "10", "0", "10", "0", "10", "0", "10",
                                "0", "10", "0", "10", "0", "10", "0", "10", "0"}));
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
}

TEST(WaylandSaver, FullScreenThroughXWaylandStaysOnScreenUntilAKey) {
    if (!haveSway() || !toolOnPath("Xwayland")) {
        GTEST_SKIP() << "sway, grim, wtype or Xwayland missing (scripts/bootstrap installs them)";
    }
    HeadlessSwayOptions options;
    options.xwayland = true;
    HeadlessSway sway(options);
    ASSERT_TRUE(sway.running());
    // No window lies below here: sway 1.7 gives the keyboard back to its focused window
    // whenever a keyboard comes (wtype's does), and the key would go there.
    ASSERT_TRUE(eventually([&] { return !sway.xDisplay().empty(); }, seconds(10)));

    WaylandSaver saver(sway, "");
    saver.start({"/s", "--x11"}, {"DISPLAY=" + sway.xDisplay()});
    std::this_thread::sleep_for(seconds(15));
    ASSERT_TRUE(saver.running()) << saver.errors();
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(30)));

    ASSERT_TRUE(sway.typeKey("space"));
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
}

// Commits of the first surface the program made (the saver window's, on the first output) in
// a protocol trace: the frames it presented there.
int firstSurfaceCommits(const std::string& trace) {
    const std::string made = "create_surface(new id wl_surface@";
    std::size_t at = trace.find(made);
    if (at == std::string::npos) {
        return 0;
    }
    std::string id = trace.substr(at + made.size(), trace.find(')', at) - at - made.size());
    std::string commit = "wl_surface@" + id + ".commit()";
    int count = 0;
    for (at = trace.find(commit); at != std::string::npos; at = trace.find(commit, at + 1)) {
        ++count;
    }
    return count;
}

// The attaches of buffers in a protocol trace, and of them those of a buffer the compositor
// still held: attached before and not released since (a buffer written while the compositor
// may read it).
struct Attaches {
    int all = 0;
    int ofHeld = 0;
};

Attaches attachesIn(const std::string& trace) {
    const std::string buffer = "wl_buffer@";
    auto before = [&](std::size_t at, const std::string& text) {
        return at >= text.size() && trace.compare(at - text.size(), text.size(), text) == 0;
    };
    std::map<std::string, bool> held;
    Attaches attaches;
    for (std::size_t at = trace.find(buffer); at != std::string::npos;
         at = trace.find(buffer, at + 1)) {
        std::size_t digits = at + buffer.size();
        std::size_t end = trace.find_first_not_of("0123456789", digits);
        if (end == std::string::npos) {
            break;  // the trace ends in the middle of a line
        }
        std::string id = trace.substr(digits, end - digits);
        if (before(at, "attach(")) {
            ++attaches.all;
            attaches.ofHeld += held[id] ? 1 : 0;
            held[id] = true;
        } else if (before(at, "new id ") || trace.compare(end, 9, ".release(") == 0 ||
                   trace.compare(end, 9, ".destroy(") == 0) {
            held[id] = false;
        }
    }
    return attaches;
}

// A surface the compositor no longer shows gets no frame callbacks; the other output goes on
// at the rate it had while both were shown.
TEST_P(WaylandSaverRenderers, AnOutputSwitchedOffOrGoneDoesNotSlowTheOther) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    ASSERT_TRUE(sway.createOutput());
    WaylandSaver saver(sway, "[main]\nMultiHead=1\n");
    start(saver, {"/s"}, {"WAYLAND_DEBUG=1"});
    ASSERT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-2"); }, seconds(60)));
    auto framesIn = [&](std::chrono::seconds span) {
        int before = firstSurfaceCommits(saver.errors());
        std::this_thread::sleep_for(span);
        return double(firstSurfaceCommits(saver.errors()) - before) / double(span.count());
    };
    // Shown, then switched off (its surface stays, unseen), then gone.
    double bothShown = framesIn(seconds(6));
    ASSERT_TRUE(sway.swaymsg("output HEADLESS-2 dpms off"));
    double otherOff = framesIn(seconds(6));
    ASSERT_TRUE(sway.swaymsg("output HEADLESS-2 disable"));
    double otherGone = framesIn(seconds(6));
    std::printf(
        "frames a second on HEADLESS-1: %.2f with both outputs shown, %.2f with "
        "HEADLESS-2 switched off, %.2f once it has gone\n",
        bothShown, otherOff, otherGone);
    // A swap waiting for a frame callback that never comes would bring it near 0.3 (a thirtieth
    // of the rate shown). The show itself swings between spans: a fast renderer shows 44 frames
    // a second in the first and 12-25 in the next two with both outputs left on, and a loaded
    // machine halves the rate now and then; an eighth leaves room for both, and still lies
    // four times above the stalled rate.
    EXPECT_GT(bothShown, 0.0);
    EXPECT_GE(otherOff, bothShown / 8.0);
    EXPECT_GE(otherGone, bothShown / 8.0);
    Attaches attaches = attachesIn(saver.errors());
    EXPECT_GT(attaches.all, 10);
    EXPECT_EQ(attaches.ofHeld, 0) << "a buffer the compositor held was written";
    EXPECT_TRUE(saver.running());
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0);
}

// Counts the commits of any surface in a protocol trace: the frames presented.
int commitsIn(const std::string& trace) {
    int count = 0;
    for (std::size_t at = trace.find(".commit()"); at != std::string::npos;
         at = trace.find(".commit()", at + 1)) {
        ++count;
    }
    return count;
}

// Runs the saver with the arguments in xdg_toplevels (no layer surface) until it has presented
// frames, then ends it with SIGTERM: exit 0.
template <class Compositor>
void expectFramesInToplevels(const Compositor& compositor, const std::vector<std::string>& args,
                             const RendererCase& renderer) {
    WaylandSaver saver(compositor, "");
    // The protocol trace shows each presented frame as a commit of a surface.
    startWithRenderer(saver, args, {"WAYLAND_DEBUG=1"}, renderer);
    EXPECT_TRUE(eventually([&] { return commitsIn(saver.errors()) > 30; }, seconds(90)));
    EXPECT_NE(saver.errors().find("xdg_toplevel@"), std::string::npos);
    EXPECT_EQ(saver.errors().find("get_layer_surface"), std::string::npos);
    Attaches attaches = attachesIn(saver.errors());
    EXPECT_GT(attaches.all, 10);
    EXPECT_EQ(attaches.ofHeld, 0) << "a buffer the compositor held was written";
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0);
}

TEST_P(WaylandSaverRenderers, WithoutLayerShellFullScreenWindowsPresentFramesAndASignalEndsThem) {
    if (!toolOnPath("weston")) {
        GTEST_SKIP() << "weston missing (scripts/bootstrap installs it)";
    }
    HeadlessWeston weston;
    ASSERT_TRUE(weston.running()) << readWholeFile((weston.folder() / "weston.log").string());
    expectFramesInToplevels(weston, {"/s"}, GetParam());
}

TEST_P(WaylandSaverRenderers, AWindowOfItsOwnIsAnOrdinaryToplevel) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    expectFramesInToplevels(sway, {"--window"}, GetParam());
}

// A window of its own is drawn at the size the compositor gives it: tiled over the whole
// output, then floating at 320 x 240 in its middle.
TEST_P(WaylandSaverRenderers, AWindowOfItsOwnIsDrawnAtTheSizeItIsGiven) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    WaylandSaver saver(sway, "");
    start(saver, {"--window"}, {"WAYLAND_DEBUG=1"});
    ASSERT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)));
    ASSERT_TRUE(sway.swaymsg(
        "[app_id=kestravo] floating enable, resize set 320 240, move position center"));
    const Area window{160, 130, 480, 350};  // the window's middle, below its title
    std::optional<ScreenPicture> shown;
    EXPECT_TRUE(eventually(
        [&] {
            shown = sway.screenshot("HEADLESS-1");
            return shown.has_value() && shown->isBlack({0, 0, 640, 100}) &&
                   shown->isBlack({0, 380, 640, 480}) &&
                   shown->litPixels(window, 16) > window.width() * window.height() / 50;
        },
        seconds(20)))
        << "the picture is not the window's new size";
    // A buffer of the new size, made in shared memory (width, height, stride) or by the GPU's
    // driver (width, height, format), not the old one cut.
    EXPECT_NE(saver.errors().find(", 320, 240, "), std::string::npos);
    if (shown.has_value()) {
        shown->keep(std::string("wayland-window-resized-") + GetParam().name);
    }
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
}

INSTANTIATE_TEST_SUITE_P(WaylandSaver, WaylandSaverRenderers, ::testing::ValuesIn(kRenderers),
                         [](const auto& info) { return std::string(info.param.name); });

// Without any EGL the renderer chosen by itself is the CPU's, and the show is on the screen.
TEST(WaylandSaver, WithoutEglTheShowIsDrawnOnTheCpu) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    WaylandSaver saver(sway, "");
    saver.start({"/s"}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)))
        << saver.errors();
    EXPECT_NE(saver.errors().find("renderer: cpu"), std::string::npos) << saver.errors();
    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0) << saver.errors();
}

// What cannot run says so in one line and ends with exit 1, never hangs.
TEST(WaylandSaver, WhatIsMissingIsToldInOneLineWithExitOne) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        const char* told;
    };
    const Case cases[] = {
        {{"/s", "--wayland"}, {"WAYLAND_DISPLAY=nobody-here"}, "WAYLAND_DISPLAY=nobody-here"},
        {{"/s"}, {"WAYLAND_DISPLAY=nobody-here"}, "WAYLAND_DISPLAY=nobody-here"},
        {{"/s", "--renderer", "gl"}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"}, "EGL"},
        {{"/p", "12345"}, {}, "X window"},
        {{"--window-id", "12345", "--wayland"}, {}, "X window"},
    };
    for (const Case& c : cases) {
        WaylandSaver saver(sway, "");
        saver.start(c.args, c.environment);
        EXPECT_EQ(saver.finish(seconds(20)), 1) << c.args[0] << " " << c.told;
        std::string errors = saver.errors();
        EXPECT_NE(errors.find(c.told), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

TEST_P(WaylandSaverRenderers, ACompositorThatGoesAwayEndsTheShowWithExitOne) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway;
    ASSERT_TRUE(sway.running());
    ASSERT_TRUE(sway.createOutput());
    WaylandSaver saver(sway, "[main]\nMultiHead=1\n");
    start(saver, {"/s"});
    ASSERT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-2"); }, seconds(60)))
        << saver.errors();
    kill(sway.pid(), SIGKILL);
    EXPECT_EQ(saver.finish(seconds(20)), 1);
    EXPECT_NE(saver.errors().find("went away"), std::string::npos) << saver.errors();
}

// --- the wallpaper: the background layer, deaf to input, drawing only what is shown

// CPU time the process has used so far (user and system), from /proc.
std::chrono::milliseconds cpuTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return std::chrono::milliseconds(0);
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            user = std::stoll(field);
        } else if (i == 15) {
            system = std::stoll(field);
        }
    }
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

// How often the text occurs.
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The frames the program has drawn so far, by its protocol trace: each asks a frame callback of
// every surface the compositor shows.
int frameRequests(const std::string& trace) {
    return occurrences(trace, ".frame(new id wl_callback@");
}

// The desktop's own background program (swaybg) would lie over the wallpaper.
HeadlessSwayOptions withoutSwaybg() {
    HeadlessSwayOptions options;
    options.swaybg = false;
    return options;
}

TEST(WaylandWallpaper, LiesBelowOtherWindowsIgnoresInputFollowsOutputsAndEndsOnSigterm) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway(withoutSwaybg());
    ASSERT_TRUE(sway.running());
    ASSERT_TRUE(sway.createOutput());
    // One head in the settings: a wallpaper still shows the show on every output.
    WaylandSaver saver(sway, "[main]\nMultiHead=0\n");
    saver.start({"--wallpaper", "--max-fps", "10"}, {"WAYLAND_DEBUG=1"});
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)))
        << saver.errors().substr(0, 2000);
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-2"); }, seconds(30)));
    std::string trace = saver.errors();
    EXPECT_NE(trace.find(", 0, \"wallpaper\")"), std::string::npos) << "not the background layer";
    EXPECT_NE(trace.find("set_anchor(15)"), std::string::npos);
    EXPECT_NE(trace.find("set_exclusive_zone(-1)"), std::string::npos);
    EXPECT_NE(trace.find("set_keyboard_interactivity(0)"), std::string::npos);
    EXPECT_EQ(trace.find("get_keyboard("), std::string::npos) << "it listens to a keyboard";
    EXPECT_EQ(trace.find("get_pointer("), std::string::npos) << "it listens to a pointer";

    // At most 10 frames a second: both outputs ask a frame callback each frame.
    int before = frameRequests(saver.errors());
    std::this_thread::sleep_for(seconds(3));
    int frames = (frameRequests(saver.errors()) - before) / 2;
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 3 * 10 + 2);

    // Another client's full-screen window on the first output hides the show there only.
    sway.startClient({testClientPath(), "fill", "ff00ff", "0"});
    EXPECT_TRUE(eventually([&] { return isMagenta(sway, "HEADLESS-1"); }, seconds(20)));
    EXPECT_TRUE(showsTheShow(sway, "HEADLESS-2"));

    ASSERT_TRUE(sway.typeKey("space"));
    ASSERT_TRUE(sway.runClient({testClientPath(), "move", "10", "0", "10", "0", "10", "0", "10",
                                "0", "10", "0", "10", "0", "10", "0", "10", "0"}));
    std::this_thread::sleep_for(seconds(2));
    EXPECT_TRUE(saver.running()) << "input ended the wallpaper";

    // An output that comes gets the show too, not a black cover.
    ASSERT_TRUE(sway.createOutput());
    EXPECT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-3"); }, seconds(60)));
    EXPECT_TRUE(showsTheShow(sway, "HEADLESS-2"));
    EXPECT_TRUE(isMagenta(sway, "HEADLESS-1"));

    saver.signal(SIGTERM);
    EXPECT_EQ(saver.finish(), 0);
    EXPECT_NE(saver.breadcrumb().find("File=OK"), std::string::npos) << saver.breadcrumb();
}

// Under a full-screen window the wallpaper waits for the compositor's frame callback, which
// does not come: it draws nothing and sleeps, whichever renderer draws it.
class WaylandWallpaperRenderers : public ::testing::TestWithParam<RendererCase> {};

TEST_P(WaylandWallpaperRenderers, CoveredItDrawsNothingAndUsesATenthOfTheCpuTimeAtMost) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSway sway(withoutSwaybg());
    ASSERT_TRUE(sway.running());
    WaylandSaver saver(sway, "");
    startWithRenderer(saver, {"--wallpaper"}, {"WAYLAND_DEBUG=1"}, GetParam());
    ASSERT_TRUE(eventually([&] { return showsTheShow(sway, "HEADLESS-1"); }, seconds(60)))
        << saver.errors().substr(0, 2000);
    auto cpuPerMinute = [&](std::chrono::seconds span) {
        std::chrono::milliseconds before = cpuTimeOf(saver.pid());
        std::this_thread::sleep_for(span);
        return double((cpuTimeOf(saver.pid()) - before).count()) / 1000.0 * 60.0 /
               double(span.count());
    };
    double uncovered = cpuPerMinute(seconds(15));
    sway.startClient({testClientPath(), "fill", "ff00ff", "0"});
    ASSERT_TRUE(eventually([&] { return isMagenta(sway, "HEADLESS-1"); }, seconds(20)));
    std::this_thread::sleep_for(seconds(1));
    int framesBefore = frameRequests(saver.errors());
    double covered = cpuPerMinute(seconds(15));
    EXPECT_EQ(frameRequests(saver.errors()), framesBefore) << "it drew while covered";
    std::printf("CPU seconds a minute at 30 frames a second: %.2f shown, %.2f covered\n", uncovered,
                covered);
    std::fflush(stdout);  // the children started later would print it again
    ::testing::Test::RecordProperty("cpu_ms_per_minute_shown", int(uncovered * 1000));
    ::testing::Test::RecordProperty("cpu_ms_per_minute_covered", int(covered * 1000));
    EXPECT_GT(uncovered, 0.0);
    EXPECT_LE(covered, uncovered / 10);
    EXPECT_TRUE(saver.running());
    saver.signal(SIGINT);
    EXPECT_EQ(saver.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(WaylandWallpaper, WaylandWallpaperRenderers,
                         ::testing::ValuesIn(kRenderers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaylandWallpaper, WithoutLayerShellItSaysSoWithExitOne) {
    if (!toolOnPath("weston")) {
        GTEST_SKIP() << "weston missing (scripts/bootstrap installs it)";
    }
    HeadlessWeston weston;
    ASSERT_TRUE(weston.running()) << readWholeFile((weston.folder() / "weston.log").string());
    WaylandSaver saver(weston, "");
    saver.start({"--wallpaper"});
    EXPECT_EQ(saver.finish(seconds(20)), 1);
    EXPECT_NE(saver.errors().find("no layer shell"), std::string::npos) << saver.errors();
}

// Starts the wallpaper on a connection made here and inherited through WAYLAND_SOCKET, as a
// locker hands it over.
void startHandedOver(WaylandSaver<HeadlessSway>& saver, const HeadlessSway& locker) {
    int connection = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(connection, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (locker.folder() / locker.socketName()).string();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    saver.start(
        {"--wallpaper"},
        {"WAYLAND_DISPLAY=", "WAYLAND_SOCKET=" + std::to_string(connection), "WAYLAND_DEBUG=1"});
    close(connection);
}

// A locker that embeds background programs runs them in a small compositor of its own with one
// output per real output, hands the connection over in WAYLAND_SOCKET, starts the program again
// when it ends, and closes the compositor at unlock: a second headless sway stands in for it.
TEST(WaylandWallpaper, InALockersCompositorItStartsAtOnceDrawsOnEveryOutputAndEndsWithIt) {
    if (!haveSway()) {
        GTEST_SKIP() << "sway, grim or wtype missing (scripts/bootstrap installs them)";
    }
    HeadlessSwayOptions options = withoutSwaybg();
    options.mode = "800x600";
    HeadlessSway locker(options);
    ASSERT_TRUE(locker.running());
    ASSERT_TRUE(locker.createOutput());

    WaylandSaver saver(locker, "");
    auto started = std::chrono::steady_clock::now();
    startHandedOver(saver, locker);
    auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - from);
    };
    // Each output has a surface of its own with a picture as soon as it is configured, then
    // the show's first frame.
    std::chrono::milliseconds surfaced{-1}, drawn{-1};
    ASSERT_TRUE(eventually(
        [&] {
            std::string trace = saver.errors();
            if (surfaced.count() < 0 && occurrences(trace, "\"wallpaper\")") == 2 &&
                occurrences(trace, ".attach(wl_buffer@") >= 2) {
                surfaced = since(started);
            }
            if (drawn.count() < 0 && frameRequests(trace) > 0) {
                drawn = since(started);
            }
            return surfaced.count() >= 0 && drawn.count() >= 0;
        },
        seconds(60)))
        << saver.errors().substr(0, 2000);
    std::printf("In the locker's compositor: surfaces after %d ms, the first frame after %d ms\n",
                int(surfaced.count()), int(drawn.count()));
    std::fflush(stdout);
    ::testing::Test::RecordProperty("milliseconds_to_surfaces", int(surfaced.count()));
    ::testing::Test::RecordProperty("milliseconds_to_first_frame", int(drawn.count()));
    // A second, on a machine that runs nothing else; a loaded one may be slower.
    EXPECT_LT(surfaced.count(), 5000);
    EXPECT_TRUE(eventually([&] { return showsTheShow(locker, "HEADLESS-1"); }, seconds(60)));
    EXPECT_TRUE(eventually([&] { return showsTheShow(locker, "HEADLESS-2"); }, seconds(30)));

    // An output that comes ends it, as the connection cannot be opened again; the locker starts
    // it again, and it draws there too.
    ASSERT_TRUE(locker.createOutput());
    EXPECT_EQ(saver.finish(seconds(20)), 0);
    startHandedOver(saver, locker);
    EXPECT_TRUE(eventually([&] { return showsTheShow(locker, "HEADLESS-3"); }, seconds(60)))
        << saver.errors().substr(0, 2000);

    kill(locker.pid(), SIGKILL);
    auto killed = std::chrono::steady_clock::now();
    int code = saver.finish(seconds(10));
    std::chrono::milliseconds took = since(killed);
    std::printf("It ended %d ms after its compositor was killed\n", int(took.count()));
    std::fflush(stdout);
    ::testing::Test::RecordProperty("milliseconds_to_end", int(took.count()));
    EXPECT_EQ(code, 0);
    // A loaded machine may be slow to schedule the program; one that spins or hangs is not.
    EXPECT_LT(took.count(), 3000);
}

}  // namespace
}  // namespace kestravo::testing
