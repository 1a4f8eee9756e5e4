// The program's window modes on an X server of the test's own: the show inside a window handed
// over the way XScreenSaver does it, the preview inside a small window, a second full-screen
// saver that finds the first, the mouse closing the full-screen saver, and the X server going
// away under a running show.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/saver_program.h"
#include "tests/support/xvfb_server.h"

// After gtest (also through xvfb_server.h): Xlib's macros (None, Bool, Status) would clash
// with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestravo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::eventually;

// The program's windows come and go under the test's feet: a request about one that is gone
// must fail quietly instead of ending the test process.
int ignoreXErrors(::Display*, XErrorEvent*) {
    return 0;
}

// One Xvfb per test, a connection of the test's own to it, and the programs the test starts
// (killed at the end if they are still running).
class SaverOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(testing::saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << "needs " << tool;
            }
        }
        server = std::make_unique<testing::XvfbServer>("800x600x24");
        ASSERT_TRUE(server->running());
        x = XOpenDisplay(server->name());
        ASSERT_NE(x, nullptr);
        previousErrorHandler = XSetErrorHandler(ignoreXErrors);
        folder = fs::temp_directory_path() /
                 ("kestravo-x11-modes-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        ini = (folder / "zefScr.ini").string();
    }

    void TearDown() override {
        for (pid_t program : running) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
        closeConnection();
        server.reset();
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }

    void closeConnection() {
        if (x != nullptr) {
            XCloseDisplay(x);
            XSetErrorHandler(previousErrorHandler);
            x = nullptr;
        }
    }

    pid_t launch(const std::vector<std::string>& args, const std::string& xscreensaverWindow = "") {
        pid_t program = testing::startSaverProgram(args, ini, server->name(), xscreensaverWindow);
        running.push_back(program);
        return program;
    }

    // The program's exit code, or nothing while it still runs after limit.
    std::optional<int> exitOf(pid_t program, std::chrono::milliseconds limit) {
        std::optional<int> code = testing::waitForSaverExit(program, limit);
        if (code.has_value()) {
            std::erase(running, program);
        }
        return code;
    }

    Window createWindow(int width, int height) {
        int screen = DefaultScreen(x);
        Window window = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, width, height, 0,
                                            BlackPixel(x, screen), BlackPixel(x, screen));
        XMapRaised(x, window);
        XSync(x, False);
        return window;
    }

    // True when any pixel of the window shows something other than black.
    bool hasLitPixels(Window window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, window, &attributes) == 0) {
            return false;
        }
        XImage* image =
            XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        bool lit = false;
        for (int py = 0; py < attributes.height && !lit; ++py) {
            for (int px = 0; px < attributes.width && !lit; ++px) {
                lit = (XGetPixel(image, px, py) & 0xffffff) != 0;
            }
        }
        XDestroyImage(image);
        return lit;
    }

    std::vector<Window> childrenOf(Window parent) {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> list;
        if (XQueryTree(x, parent, &root, &parentOfParent, &children, &count) != 0) {
            list.assign(children, children + count);
            XFree(children);
        }
        return list;  // bottom to top
    }

    Window childNamed(Window parent, const char* title) {
        for (Window child : childrenOf(parent)) {
            char* name = nullptr;
            bool matches = XFetchName(x, child, &name) != 0 && name != nullptr &&
                           std::strcmp(name, title) == 0;
            XFree(name);
            if (matches) {
                return child;
            }
        }
        return 0;
    }

    // The child of parent titled title once it appears within ten seconds; 0 when it does not.
    Window waitForChildNamed(Window parent, const char* title) {
        Window found = 0;
        eventually(
            [&] {
                found = childNamed(parent, title);
                return found != 0;
            },
            10s);
        return found;
    }

    // The window's place in the stacking order of the root's children (-1: not there).
    int stackIndex(Window window) {
        std::vector<Window> children = childrenOf(DefaultRootWindow(x));
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i] == window) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    bool xdotool(const std::string& commands) {
        std::string line = "DISPLAY=" + std::string(server->name()) + " xdotool " + commands;
        return std::system(line.c_str()) == 0;
    }

    void expectCleanBreadcrumb() {
        std::string breadcrumb = testing::readWholeFile(ini);
        EXPECT_NE(breadcrumb.find("File=OK"), std::string::npos) << breadcrumb;
        EXPECT_NE(breadcrumb.find("Line=0"), std::string::npos) << breadcrumb;
    }

    std::unique_ptr<testing::XvfbServer> server;
    ::Display* x = nullptr;
    XErrorHandler previousErrorHandler = nullptr;
    fs::path folder;
    std::string ini;
    std::vector<pid_t> running;
};

// XScreenSaver hands its window over as an argument, through the environment with "-root", or
// lets the show draw on the root window itself.
// The wallpaper draws on the root window the same way, at its own frame cap.
enum class HandOver { WindowIdArgument, EnvironmentWithRoot, RootWindow, Wallpaper };

struct HostedCase {
    const char* name;
    HandOver handOver;
};

class HostedSaver : public SaverOnX, public ::testing::WithParamInterface<HostedCase> {};

TEST_P(HostedSaver, DrawsTheShowIgnoresInputAndEndsCleanlyOnSigterm) {
    Window window = 0;
    std::vector<std::string> args;
    std::string environment;
    switch (GetParam().handOver) {
        case HandOver::WindowIdArgument:
            window = createWindow(800, 600);
            args = {"-window-id", std::to_string(window)};
            break;
        case HandOver::EnvironmentWithRoot:
            window = createWindow(800, 600);
            args = {"-root"};
            environment = std::to_string(window);
            break;
        case HandOver::RootWindow:
        case HandOver::Wallpaper:
            window = DefaultRootWindow(x);
            // Xvfb paints its root with a pattern: black first, so that the show is what lights it.
            XSetWindowBackground(x, window, BlackPixel(x, DefaultScreen(x)));
            XClearWindow(x, window);
            XSync(x, False);
            args = {GetParam().handOver == HandOver::Wallpaper ? "--wallpaper" : "-root"};
            break;
    }
    ASSERT_FALSE(hasLitPixels(window));

    pid_t saver = launch(args, environment);
    EXPECT_TRUE(eventually([&] { return hasLitPixels(window); }, 15s)) << "nothing was drawn";

    EXPECT_TRUE(xdotool("mousemove 10 10 mousemove 500 400 click 1 key space"));
    EXPECT_FALSE(exitOf(saver, 1s).has_value()) << "input ended the show";

    kill(saver, SIGTERM);
    EXPECT_EQ(exitOf(saver, 10s), 0);
    expectCleanBreadcrumb();
    EXPECT_FALSE(hasLitPixels(window)) << "the last picture stayed on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    HandOvers, HostedSaver,
    ::testing::Values(HostedCase{"WindowIdArgument", HandOver::WindowIdArgument},
                      HostedCase{"EnvironmentWithRoot", HandOver::EnvironmentWithRoot},
                      HostedCase{"RootWindow", HandOver::RootWindow},
                      HostedCase{"Wallpaper", HandOver::Wallpaper}),
    [](const auto& info) { return std::string(info.param.name); });

// --max-fps caps the wallpaper's frames: at 2 a second the root window shows at most a few new
// pictures in three seconds (uncapped, the camera's flight changes it every frame). SIGINT ends
// it as SIGTERM does.
TEST_F(SaverOnX, WallpaperDrawsNoMoreFramesThanItsCap) {
    Window root = DefaultRootWindow(x);
    XSetWindowBackground(x, root, BlackPixel(x, DefaultScreen(x)));
    XClearWindow(x, root);
    XSync(x, False);
    pid_t saver = launch({"--wallpaper", "--max-fps", "2"});
    ASSERT_TRUE(eventually([&] { return hasLitPixels(root); }, 15s)) << "nothing was drawn";

    auto pictureOf = [&] {
        XImage* image = XGetImage(x, root, 0, 0, 800, 600, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return std::string();
        }
        std::string bytes(image->data, static_cast<std::size_t>(image->bytes_per_line) * 600);
        XDestroyImage(image);
        return bytes;
    };
    std::string last = pictureOf();
    int changes = 0;
    auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        std::string now = pictureOf();
        changes += now != last ? 1 : 0;
        last = std::move(now);
    }
    EXPECT_GE(changes, 2) << "the show stood still";
    EXPECT_LE(changes, 8) << "more frames than 2 a second";

    kill(saver, SIGINT);
    EXPECT_EQ(exitOf(saver, 10s), 0);
    expectCleanBreadcrumb();
}

TEST_F(SaverOnX, PreviewDrawsInAChildIgnoresInputAndEndsWithItsParent) {
    Window parent = createWindow(152, 112);
    pid_t saver = launch({"/p", std::to_string(parent)});

    Window preview = waitForChildNamed(parent, "Preview");
    ASSERT_NE(preview, 0u) << "no child window titled Preview";
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(x, preview, &attributes), 0);
    EXPECT_EQ(attributes.width, 152);
    EXPECT_EQ(attributes.height, 112);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_TRUE(eventually([&] { return hasLitPixels(preview); }, 15s)) << "nothing was drawn";

    EXPECT_TRUE(xdotool("mousemove 10 10 mousemove 100 80 click 1 key space"));
    EXPECT_FALSE(exitOf(saver, 1s).has_value()) << "input closed the preview";

    XDestroyWindow(x, parent);
    XSync(x, False);
    EXPECT_EQ(exitOf(saver, 10s), 0);
    expectCleanBreadcrumb();
}

// "--window" without a window handed over: a window of the show's own, which the window
// manager's close request ends.
TEST_F(SaverOnX, WindowWithoutAHandedOverWindowOpensOneOfItsOwn) {
    pid_t saver = launch({"--window"});
    Window own = waitForChildNamed(DefaultRootWindow(x), "Kestravo");
    ASSERT_NE(own, 0u) << "no window titled Kestravo";
    EXPECT_TRUE(eventually([&] { return hasLitPixels(own); }, 15s)) << "nothing was drawn";
    EXPECT_TRUE(xdotool("mousemove 10 10 click 1 key space"));
    EXPECT_FALSE(exitOf(saver, 1s).has_value()) << "input ended the show";

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = own;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    XSendEvent(x, own, False, NoEventMask, &close);
    XSync(x, False);
    EXPECT_EQ(exitOf(saver, 10s), 0);
    expectCleanBreadcrumb();
}

// The X toolkit's "-display NAME" chooses the server, whatever $DISPLAY says.
TEST_F(SaverOnX, DisplayOptionChoosesTheXServer) {
    Window root = DefaultRootWindow(x);
    XSetWindowBackground(x, root, BlackPixel(x, DefaultScreen(x)));
    XClearWindow(x, root);
    XSync(x, False);
    pid_t saver = testing::startSaverProgram({"-display", server->name(), "-root"}, ini,
                                             ":" + std::to_string(0x7ffe));
    running.push_back(saver);
    EXPECT_TRUE(eventually([&] { return hasLitPixels(root); }, 15s)) << "nothing was drawn";
    kill(saver, SIGTERM);
    EXPECT_EQ(exitOf(saver, 10s), 0);
    EXPECT_FALSE(hasLitPixels(root)) << "the last picture stayed on the root window";
}

TEST_F(SaverOnX, ASecondFullScreenSaverRaisesTheFirstAndTheMouseClosesIt) {
    pid_t first = launch({"/s"});
    Window saverWindow = waitForChildNamed(DefaultRootWindow(x), "Screen Saver");
    ASSERT_NE(saverWindow, 0u) << "no window titled Screen Saver";

    // Without a window manager the newest mapped window is on top.
    Window other = createWindow(200, 100);
    ASSERT_GT(stackIndex(other), stackIndex(saverWindow));

    pid_t second = launch({"/s"});
    EXPECT_EQ(exitOf(second, 15s), 0);
    EXPECT_GT(stackIndex(saverWindow), stackIndex(other)) << "the running saver was not raised";
    EXPECT_FALSE(exitOf(first, 0ms).has_value()) << "the first saver ended";

    // The first four moves after the start are swallowed, however far they go.
    EXPECT_TRUE(xdotool("mousemove 100 100 mousemove 700 100 mousemove 700 500 mousemove 100 500"));
    EXPECT_FALSE(exitOf(first, 1s).has_value()) << "one of the first four moves closed it";
    // Later moves in quick succession close it.
    EXPECT_TRUE(xdotool("mousemove 300 200 mousemove 600 400 mousemove 200 300"));
    EXPECT_EQ(exitOf(first, 10s), 0);
    expectCleanBreadcrumb();
}

// The X server killed under every X mode: the program ends with exit code 1 and the one line
// that says why, soon (the figure is kept as the test's property), never hanging in a
// driver's loop on the dead connection nor crashing.
enum class Moment { Show, Dialog, Start };

struct ServerGoneCase {
    const char* name;
    std::vector<std::string> args;  // "WINDOW" stands for a window of the test's own
    Moment moment;  // the server goes during the show, the dialog, or while the program starts
};

class XServerGoingAway : public SaverOnX, public ::testing::WithParamInterface<ServerGoneCase> {};

TEST_P(XServerGoingAway, EndsTheRunWithOneLineAndAFailure) {
    const ServerGoneCase& c = GetParam();
    Window window = createWindow(400, 300);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
        if (arg == "WINDOW") {
            arg = std::to_string(window);
        }
    }
    const std::string errors = (folder / "stderr.txt").string();
    const std::size_t windowsBefore = childrenOf(DefaultRootWindow(x)).size();
    pid_t saver = testing::startSaverProgram(args, ini, server->name(), "", "", errors);
    running.push_back(saver);
    if (c.moment == Moment::Dialog) {
        ASSERT_TRUE(
            xdotool("search --sync --onlyvisible --pid " + std::to_string(saver) + " >/dev/null"))
            << "the dialog did not open";
    } else if (c.moment == Moment::Show) {
        ASSERT_TRUE(eventually([&] { return hasLitPixels(DefaultRootWindow(x)); }, 30s))
            << "nothing was drawn";
    } else {
        // Its first window is there: it is making its device and loading what the show needs.
        ASSERT_TRUE(eventually(
            [&] { return childrenOf(DefaultRootWindow(x)).size() > windowsBefore; }, 30s))
            << "the program made no window";
    }

    // The test's window stays when its connection closes, so that the show's parent is not
    // gone before the server is.
    XSetCloseDownMode(x, RetainPermanent);
    closeConnection();
    server.reset();  // returns once the server has ended
    auto gone = std::chrono::steady_clock::now();

    std::optional<int> code = exitOf(saver, 10s);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - gone)
                    .count();
    ::testing::Test::RecordProperty("milliseconds_to_end", static_cast<int>(took));
    ASSERT_TRUE(code.has_value()) << "still running after the X server went away";
    EXPECT_EQ(*code, 1) << "ended by a signal (-1) or otherwise";
    // Xlib itself may say that a request no longer fits the dead connection: its words, not
    // the program's; the renderer's line at start is not about the server.
    std::string told;
    std::istringstream lines(testing::readWholeFile(errors));
    for (std::string said; std::getline(lines, said);) {
        if (!said.starts_with("Xlib: ") && !said.starts_with("kestravo: renderer: ")) {
            told += said + "\n";
        }
    }
    const std::string line = "kestravo: the X server went away\n";
    if (c.moment == Moment::Start) {
        // What could not be made on the dead connection may be said first.
        EXPECT_TRUE(told.ends_with(line)) << told;
    } else {
        EXPECT_EQ(told, line);
    }
    // A loaded machine may be slow to schedule the program; one that never notices is not.
    EXPECT_LT(took, 5000) << "milliseconds";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, XServerGoingAway,
    ::testing::Values(ServerGoneCase{"FullScreen", {"/s"}, Moment::Show},
                      ServerGoneCase{"Root", {"--root"}, Moment::Show},
                      ServerGoneCase{"Wallpaper", {"--wallpaper"}, Moment::Show},
                      ServerGoneCase{"WindowId", {"-window-id", "WINDOW"}, Moment::Show},
                      ServerGoneCase{"OwnWindow", {"--window"}, Moment::Show},
                      ServerGoneCase{"Preview", {"/p", "WINDOW"}, Moment::Show},
                      ServerGoneCase{"Dialog", {"/c"}, Moment::Dialog},
                      ServerGoneCase{"FullScreenStarting", {"/s"}, Moment::Start},
                      ServerGoneCase{"RootStarting", {"--root"}, Moment::Start}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestravo
