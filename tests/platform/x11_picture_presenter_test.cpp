// CPU pictures shown in X windows on an Xvfb server of the test's own, through shared memory
// and through XPutImage: where each head's picture lands (its window, or its monitor's part of
// it at its own aspect), what stays black, and a server that refuses the shared memory or
// goes away.
#include "platform/present/x11_picture_presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/display.h"
#include "tests/support/xvfb_server.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include "platform/d3d9/x11_connection.h"
#include "tests/support/screen_picture.h"

namespace kestravo::testing {
namespace {

using Transport = X11PicturePresenter::Transport;

// A w x h picture whose every pixel tells where it is, in rows with padding after them that
// must never show, and junk in the top byte that must not either.
struct Pattern {
    Pattern(UINT w, UINT h, std::uint32_t seed) : width(w), height(h) {
        const UINT pitch = w + 3;
        pixels.assign(std::size_t(pitch) * h, 0xFFFFFFFFu);
        for (UINT y = 0; y < h; ++y) {
            for (UINT x = 0; x < w; ++x) {
                pixels[y * pitch + x] = 0xA5000000u | expected(x, y, seed);
            }
        }
        picture = CpuPicture{pixels.data(), w, h, pitch * 4u};
        this->seed = seed;
    }
    static std::uint32_t expected(UINT x, UINT y, std::uint32_t seed) {
        return (((x * 7 + seed) & 0xFF) << 16) | (((y * 5 + seed) & 0xFF) << 8) |
               ((x + y + 1) & 0xFF);
    }
    // Pixels of the screenshot's area that are not this picture, scaled to the area's size.
    int misplaced(const ScreenPicture& shot, const Area& area) const {
        std::vector<std::uint32_t> want(std::size_t(area.width()) * area.height());
        PictureScaler().scale(picture, want.data(), std::size_t(area.width()) * 4, area.width(),
                              area.height());
        int wrong = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                wrong += shot.at(area.left + x, area.top + y) != want[y * area.width() + x];
            }
        }
        return wrong;
    }
    UINT width, height;
    std::uint32_t seed;
    std::vector<std::uint32_t> pixels;
    CpuPicture picture;
};

// Every test runs with shared memory allowed (and taken: a local server) and with it turned
// off.
class PresenterOnX : public ::testing::TestWithParam<bool> {
  protected:
    void start(const char* screen) {
        server = std::make_unique<XvfbServer>(screen);
        if (!server->running()) {
            GTEST_SKIP() << "Xvfb could not be started";
        }
        ASSERT_TRUE(openX11Display(server->name()));
        x = XOpenDisplay(server->name());  // the test's own view of the server
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
        closeDisplay();
    }

    bool shared() const { return GetParam(); }
    Transport expectedTransport() const {
        return shared() ? Transport::sharedMemory : Transport::putImage;
    }

    ::Window window(::Window parent, int left, int top, int width, int height) {
        ::Window w = XCreateSimpleWindow(x, parent, left, top, unsigned(width), unsigned(height), 0,
                                         0, 0xFFFFFF);  // white until something is shown
        XMapWindow(x, w);
        XSync(x, False);
        return w;
    }
    // What the server shows, once it has everything the presenters sent.
    ScreenPicture shot(::Window w) {
        XSync(x11Connection(), False);
        return ScreenPicture::grab(x, w);
    }
    // Two 1024 x 768 monitors, the primary on the right.
    void twoMonitors() {
        ASSERT_TRUE(server->runClient("command -v xrandr")) << "needs xrandr";
        ASSERT_TRUE(server->runClient("xrandr --setmonitor left 1024/300x768/200+0+0 screen"));
        ASSERT_TRUE(server->runClient("xrandr --setmonitor '*right' 1024/300x768/200+1024+0 none"));
    }

    std::unique_ptr<XvfbServer> server;
    ::Display* x = nullptr;
};

TEST_P(PresenterOnX, AWindowedHeadShowsEachPictureExactlyAtItsOwnSize) {
    start("320x240x24");
    ::Window w = window(DefaultRootWindow(x), 10, 20, 64, 48);
    X11PicturePresenter presenter(w, HeadPlacement{}, shared());
    const Area whole{0, 0, 64, 48};
    for (std::uint32_t seed : {0u, 101u}) {  // the second frame reuses the image
        Pattern pattern(64, 48, seed);
        ASSERT_TRUE(presenter.present(pattern.picture));
        EXPECT_EQ(presenter.transport(), expectedTransport());
        EXPECT_EQ(pattern.misplaced(shot(w), whole), 0) << "frame " << seed;
    }
}

TEST_P(PresenterOnX, AWindowedHeadScalesThePictureToFillItsWindow) {
    start("320x240x24");
    ::Window w = window(DefaultRootWindow(x), 0, 0, 64, 48);
    // 32 x 24: the top half red, the bottom half blue, a green corner.
    std::vector<std::uint32_t> pixels(32 * 24, 0x0000FFu);
    std::fill(pixels.begin(), pixels.begin() + 32 * 12, 0xFF0000u);
    for (int y = 20; y < 24; ++y) {
        std::fill(pixels.begin() + y * 32 + 28, pixels.begin() + y * 32 + 32, 0x00FF00u);
    }
    X11PicturePresenter presenter(w, HeadPlacement{}, shared());
    ASSERT_TRUE(presenter.present(CpuPicture{pixels.data(), 32, 24, 32 * 4}));
    ScreenPicture screen = shot(w);
    ASSERT_EQ(screen.width(), 64);
    EXPECT_EQ(screen.litPixels({0, 0, 64, 22}), 64 * 22);
    EXPECT_EQ(screen.at(5, 5), 0xFF0000u);
    EXPECT_EQ(screen.at(5, 40), 0x0000FFu);
    EXPECT_EQ(screen.at(62, 46), 0x00FF00u);
    EXPECT_EQ(presenter.transport(), expectedTransport());
    // Filtered, not repeated: the rows at the seam blend red into blue.
    std::uint32_t seam = screen.at(5, 23);
    EXPECT_GT(seam >> 16, 0u);
    EXPECT_GT(seam & 0xFF, 0u);
}

TEST_P(PresenterOnX, AFullScreenHeadShowsOnItsMonitorAtItsOwnAspect) {
    start("2048x768x24");
    twoMonitors();
    struct WindowCase {
        const char* what;
        Area window;   // on the screen; 0 x 0: the root window
        Area picture;  // in the window
    };
    // 1024 x 576 on a 1024 x 768 monitor: 96 rows of black above and below.
    const WindowCase cases[] = {
        {"a window over both monitors", {0, 0, 2048, 768}, {1024, 96, 2048, 672}},
        {"the root window", {0, 0, 0, 0}, {1024, 96, 2048, 672}},
        {"a window handed over for the other monitor", {0, 0, 1024, 768}, {0, 96, 1024, 672}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.what);
        ::Window w = c.window.width() == 0
                         ? DefaultRootWindow(x)
                         : window(DefaultRootWindow(x), c.window.left, c.window.top,
                                  c.window.width(), c.window.height());
        X11PicturePresenter presenter(w, HeadPlacement{true, 0, false}, shared());
        Pattern pattern(1024, 576, 7);
        ASSERT_TRUE(presenter.present(pattern.picture));
        ScreenPicture screen = shot(w);
        screen.keep("cpu-present-full-screen");
        EXPECT_EQ(pattern.misplaced(screen, c.picture), 0);
        const Area& p = c.picture;
        const int width = screen.width(), height = screen.height();
        for (const Area& bar :
             {Area{0, 0, width, p.top}, Area{0, p.bottom, width, height},
              Area{0, p.top, p.left, p.bottom}, Area{p.right, p.top, width, p.bottom}}) {
            EXPECT_TRUE(screen.isBlack(bar)) << bar.left << "," << bar.top;
        }
        if (w != DefaultRootWindow(x)) {
            XDestroyWindow(x, w);
            XSync(x, False);  // gone before the next case draws on the root window
        }
    }
}

TEST_P(PresenterOnX, EveryHeadShowsOnItsOwnMonitor) {
    start("2048x768x24");
    twoMonitors();
    // Head 0 in the saver window over both monitors; head 1 in a window of its own inside it,
    // which its presenter puts over the second monitor.
    ::Window saver = window(DefaultRootWindow(x), 0, 0, 2048, 768);
    ::Window second = window(saver, 0, 0, 100, 100);
    X11PicturePresenter head0(saver, HeadPlacement{true, 0, false}, shared());
    X11PicturePresenter head1(second, HeadPlacement{true, 1, true}, shared());
    Pattern primary(800, 600, 3), other(1024, 768, 40);
    // The second head first: head 0's bars must not cover its window.
    ASSERT_TRUE(head1.present(other.picture));
    ASSERT_TRUE(head0.present(primary.picture));
    ScreenPicture screen = shot(DefaultRootWindow(x));
    screen.keep("cpu-present-two-heads");
    EXPECT_EQ(other.misplaced(screen, {0, 0, 1024, 768}), 0);
    // 800 x 600 is the primary's shape: scaled to fill it, corners on the picture's corners.
    EXPECT_EQ(primary.misplaced(screen, {1024, 0, 2048, 768}), 0);
    EXPECT_EQ(screen.at(1024, 0), primary.expected(0, 0, 3));
    EXPECT_EQ(screen.at(2047, 767), primary.expected(799, 599, 3));

    // The primary goes: the left monitor is the first and only one now. Head 1 has nothing to
    // show and hides its window; head 0 follows onto the left monitor.
    ASSERT_TRUE(server->runClient("xrandr --delmonitor right"));
    EXPECT_TRUE(head1.present(other.picture));
    EXPECT_TRUE(head0.present(primary.picture));
    screen = shot(DefaultRootWindow(x));
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(x, second, &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_EQ(primary.misplaced(screen, {0, 0, 1024, 768}), 0);
    EXPECT_TRUE(screen.isBlack({1024, 0, 2048, 768}));
}

// The first head of an adapter group also shows its picture on the monitors that come while
// it runs, each at its own aspect; the head of a device that is no group leaves them black.
TEST_P(PresenterOnX, TheFirstHeadOfAGroupShowsOnMonitorsAddedLater) {
    start("3072x768x24");
    twoMonitors();
    ::Window saver = window(DefaultRootWindow(x), 0, 0, 3072, 768);
    // A device of two heads; only the first is presented here, so the left monitor stays black.
    X11PicturePresenter group(saver, placementOfHead(false, 0, 0, 2, true), shared());
    X11PicturePresenter single(saver, placementOfHead(false, 0, 0, 2, false), shared());
    Pattern pattern(1024, 576, 21);
    const Area primary{1024, 96, 2048, 672};
    // 1024 x 576 on a 1024 x 600 monitor: 12 rows of black above and below.
    const Area added{2048, 12, 3072, 588};
    for (X11PicturePresenter* presenter : {&group, &single}) {
        ASSERT_TRUE(presenter->present(pattern.picture));
        EXPECT_TRUE(shot(saver).isBlack({2048, 0, 3072, 768})) << "no monitor there yet";
    }
    ASSERT_TRUE(server->runClient("xrandr --setmonitor added 1024/300x600/200+2048+0 none"));
    ASSERT_TRUE(group.present(pattern.picture));
    ScreenPicture screen = shot(saver);
    screen.keep("cpu-present-monitor-added");
    EXPECT_EQ(pattern.misplaced(screen, primary), 0);
    EXPECT_EQ(pattern.misplaced(screen, added), 0);
    for (const Area& bar : {Area{0, 0, 1024, 768}, Area{2048, 0, 3072, 12},
                            Area{2048, 588, 3072, 768}, Area{1024, 0, 2048, 96}}) {
        EXPECT_TRUE(screen.isBlack(bar)) << bar.left << "," << bar.top;
    }
    ASSERT_TRUE(single.present(pattern.picture));
    screen = shot(saver);
    EXPECT_EQ(pattern.misplaced(screen, primary), 0);
    EXPECT_TRUE(screen.isBlack({2048, 0, 3072, 768})) << "not a group's head, yet on the monitor";
}

TEST_P(PresenterOnX, ALostServerFailsThePresentAndNothingElse) {
    start("320x240x24");
    ::Window w = window(DefaultRootWindow(x), 0, 0, 64, 48);
    X11PicturePresenter presenter(w, HeadPlacement{}, shared());
    Pattern pattern(64, 48, 9);
    ASSERT_TRUE(presenter.present(pattern.picture));
    XCloseDisplay(x);
    x = nullptr;
    server->stop();
    EXPECT_FALSE(presenter.present(pattern.picture));
    EXPECT_FALSE(presenter.present(pattern.picture));
    EXPECT_TRUE(isDisplayLost());
}

TEST_P(PresenterOnX, OtherPixelLayoutsGetTheColoursTheyCanHold) {
    // A 16-bit screen keeps 5, 6 and 5 bits of red, green and blue.
    start("320x240x16");
    ::Window w = window(DefaultRootWindow(x), 0, 0, 8, 2);
    const std::vector<std::uint32_t> colours = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu,
                                                0x000000u, 0x808080u, 0x0A0B0Cu, 0x3F7FBFu};
    std::vector<std::uint32_t> pixels = colours;
    pixels.insert(pixels.end(), colours.begin(), colours.end());
    X11PicturePresenter presenter(w, HeadPlacement{}, shared());
    ASSERT_TRUE(presenter.present(CpuPicture{pixels.data(), 8, 2, 8 * 4}));
    EXPECT_EQ(presenter.transport(), expectedTransport());
    ScreenPicture screen = shot(w);
    auto to565 = [](std::uint32_t c) {
        auto scaled = [](std::uint32_t value, std::uint32_t top) {
            return (value * top + 127) / 255;
        };
        return (scaled(c >> 16, 31) << 11) | (scaled((c >> 8) & 0xFF, 63) << 5) |
               scaled(c & 0xFF, 31);
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(screen.at(i, 1), to565(colours[std::size_t(i)])) << std::hex << colours[i];
    }
}

TEST_P(PresenterOnX, AWindowWithAlphaIsShownOpaque) {
    start("320x240x24");
    XVisualInfo info{};
    if (XMatchVisualInfo(x, DefaultScreen(x), 32, TrueColor, &info) == 0) {
        GTEST_SKIP() << "the server has no 32-bit visual";
    }
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x, DefaultRootWindow(x), info.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    ::Window w = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 16, 16, 0, 32, InputOutput,
                               info.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XMapWindow(x, w);
    XSync(x, False);
    Pattern pattern(16, 16, 77);
    X11PicturePresenter presenter(w, HeadPlacement{}, shared());
    ASSERT_TRUE(presenter.present(pattern.picture));
    XSync(x11Connection(), False);
    XImage* image = XGetImage(x, w, 0, 0, 16, 16, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 3, 5), 0xFF000000ul | Pattern::expected(3, 5, 77));
    XDestroyImage(image);
    XDestroyWindow(x, w);
    XFreeColormap(x, attributes.colormap);
}

INSTANTIATE_TEST_SUITE_P(Transports, PresenterOnX, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Shared" : "PutImage"; });

TEST(PresenterHeadless, AHeadlessWindowKeepsItsPicture) {
    useHeadlessDisplay(320, 240);
    HWND window = createHeadlessWindow(64, 48);
    Pattern pattern(64, 48, 1);
    X11PicturePresenter presenter(window, HeadPlacement{}, true);
    EXPECT_TRUE(presenter.present(pattern.picture));
    EXPECT_EQ(presenter.transport(), Transport::none);
    // Malformed pictures are refused before anything is read.
    for (CpuPicture bad :
         {CpuPicture{nullptr, 64, 48, 256}, CpuPicture{pattern.pixels.data(), 0, 48, 256},
          CpuPicture{pattern.pixels.data(), 64, 48, 252},
          CpuPicture{pattern.pixels.data(), 64, 48, 258}}) {
        EXPECT_FALSE(presenter.present(bad)) << bad.width << " " << bad.pitch;
    }
    destroyHeadlessWindow(window);
    closeDisplay();
}

TEST(PresenterOnRemoteX, AServerThatCannotReachTheSegmentGetsThePictureByPutImage) {
    // Over TCP the server cannot tell who the client is, so it refuses a segment that only its
    // owner may use, as a server on another machine would.
    XvfbServer server("320x240x24", true);
    if (!server.running()) {
        GTEST_SKIP() << "Xvfb could not be started";
    }
    ASSERT_TRUE(openX11Display(server.tcpName().c_str()));
    ::Display* x = XOpenDisplay(server.name());
    ASSERT_NE(x, nullptr);
    ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 48, 0, 0, 0xFFFFFF);
    XMapWindow(x, w);
    XSync(x, False);
    auto presenter = std::make_unique<X11PicturePresenter>(w, HeadPlacement{}, true);
    for (std::uint32_t seed : {0u, 50u}) {
        Pattern pattern(64, 48, seed);
        ASSERT_TRUE(presenter->present(pattern.picture));
        EXPECT_EQ(presenter->transport(), Transport::putImage);
        XSync(x11Connection(), False);
        EXPECT_EQ(pattern.misplaced(ScreenPicture::grab(x, w), {0, 0, 64, 48}), 0);
    }
    presenter.reset();  // while its display is open
    XCloseDisplay(x);
    closeDisplay();
}

}  // namespace
}  // namespace kestravo::testing
