// The GL device in an X window on an Xvfb server of the test's own: what Present shows, read
// back from the server, and what happens when the server goes away.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"

// Xlib's macros (None, Bool) clash with GoogleTest's names: its headers come last.
#include <X11/Xutil.h>

#include "platform/d3d9/x11_connection.h"
#include "tests/support/xvfb_server.h"

namespace kestravo::testing {
namespace {

// Fully opaque colours, compared with pixels read back from the X server.
constexpr D3DCOLOR RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, GREEN = 0xFF00FF00u;

// Each test runs its own Xvfb and is skipped if it cannot start. The device code talks over
// openX11Display's connection, and the test reads the server over its own connection x11. A 64 x
// 48 window is mapped and synced before the Direct3D object is made.
class X11DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.running()) {
            GTEST_SKIP() << "Xvfb could not be started";
        }
        ASSERT_TRUE(openX11Display(server.name()));
        x11 = XOpenDisplay(server.name());  // the test's own view of the server
        ASSERT_NE(x11, nullptr);
        window = XCreateSimpleWindow(x11, DefaultRootWindow(x11), 0, 0, 64, 48, 0, 0, 0);
        XMapWindow(x11, window);
        // XSync waits until the server has made and mapped the window, before device code asks
        // about it.
        XSync(x11, False);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        // The device is released before the object that made it.
        safeRelease(device);
        safeRelease(d3d);
        if (x11 != nullptr) {
            // Xlib calls on x11 are made only while the server still runs; after a test stops it,
            // only the pointer is cleared.
            if (server.running()) {
                XDestroyWindow(x11, window);
                XCloseDisplay(x11);
            }
            x11 = nullptr;
        }
        closeDisplay();
    }

    // Pixel of the window as the X server has it, as a D3DCOLOR.
    D3DCOLOR windowPixel(int x, int y) {
        XImage* image = XGetImage(x11, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            // A missing image gives 0, which matches none of the colour constants because they all
            // carry full alpha.
            return 0;
        }
        unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // The pixel's low 24 bits are kept and full alpha is added, so the value compares with the
        // D3DCOLOR constants.
        return 0xFF000000u | D3DCOLOR(pixel & 0xFFFFFF);
    }

    // The server's default screen is 320 x 240, the mode the adapter test expects.
    XvfbServer server;
    Display* x11 = nullptr;
    Window window = 0;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(X11DeviceTest, AdaptersComeFromTheServersScreen) {
    ASSERT_GE(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), S_OK);
    EXPECT_EQ(mode.Width, 320u);
    EXPECT_EQ(mode.Height, 240u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GE(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
    RECT rect;
    ASSERT_TRUE(getWindowRect(window, &rect));
    // getWindowRect reports the X window's 64 x 48 size.
    EXPECT_EQ(rect.right - rect.left, 64);
    EXPECT_EQ(rect.bottom - rect.top, 48);
}

TEST_F(X11DeviceTest, PresentShowsTheBackBufferScaledToTheWindow) {
    // A 32 x 24 back buffer in a 64 x 48 window: top half red, bottom half blue.
    D3DPRESENT_PARAMETERS p;
    // The 32 x 24 back buffer is shown at twice its size. Back rows 0..11 (red) cover window rows
    // 0..23, so (5, 5) is red. Window row 40 is back row 20, which is blue. The green corner
    // 28..32 x 20..24 covers window 56..64 x 40..48, which contains (62, 46).
    p.Windowed = 1;
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 24;
    p.hDeviceWindow = window;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &device),
              S_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), S_OK);
    device->ColorFill(back, nullptr, BLUE);
    RECT top{0, 0, 32, 12};
    device->ColorFill(back, &top, RED);
    RECT corner{28, 20, 32, 24};
    device->ColorFill(back, &corner, GREEN);
    back->Release();
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    // The picture travels on the device's connection; wait until the server has it.
    XSync(x11Connection(), False);
    EXPECT_EQ(windowPixel(5, 5), RED);
    EXPECT_EQ(windowPixel(5, 40), BLUE);
    EXPECT_EQ(windowPixel(62, 46), GREEN);
}

TEST_F(X11DeviceTest, ALostServerMakesLaterCallsFail) {
    D3DPRESENT_PARAMETERS p;
    p.Windowed = 1;
    p.hDeviceWindow = window;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &device),
              S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    // Once the server is gone, Present, texture creation, Reset and window queries must all fail,
    // and the display must report itself lost.
    server.stop();
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), E_FAIL);
    EXPECT_TRUE(isDisplayLost());
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &texture, nullptr),
              E_FAIL);
    EXPECT_EQ(device->Reset(&p), E_FAIL);
    RECT rect;
    EXPECT_FALSE(getWindowRect(window, &rect));
    // Everything tied to the lost server is released, and its display closed, before switching to
    // headless.
    safeRelease(device);
    safeRelease(d3d);
    closeDisplay();

    // The process carries on, headless.
    useHeadlessDisplay(640, 480);
    IDirect3D9* headless = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(headless, nullptr);
    HWND virtualWindow = createHeadlessWindow(8, 8);
    D3DPRESENT_PARAMETERS q;
    q.Windowed = 1;
    q.hDeviceWindow = virtualWindow;
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(headless->CreateDevice(0, D3DDEVTYPE_HAL, virtualWindow, 0, &q, &other), S_OK);
    IDirect3DSurface9* back = nullptr;
    other->GetRenderTarget(0, &back);
    other->ColorFill(back, nullptr, GREEN);
    std::vector<D3DCOLOR> pixels(64);
    other->ReadSurfacePixels(back, pixels.data());
    EXPECT_EQ(pixels[9], GREEN);
    back->Release();
    other->Release();
    headless->Release();
    destroyHeadlessWindow(virtualWindow);
}

// A 2048 x 768 screen that the tests cut into monitors with xrandr.
class X11MonitorsTest : public ::testing::Test {
  protected:
    // runClient("command -v xrandr") succeeds only when xrandr can be found; without it or without
    // Xvfb the test is skipped.
    void SetUp() override {
        if (!server.running() || !server.runClient("command -v xrandr")) {
            GTEST_SKIP() << "needs Xvfb and xrandr";
        }
        ASSERT_TRUE(openX11Display(server.name()));
    }
    void TearDown() override {
        // One test installs adapter overrides; they are reset before the display closes.
        overrideAdapters({});
        closeDisplay();
    }

    // A 2048 x 768 screen at depth 24.
    XvfbServer server{"2048x768x24"};
};

TEST_F(X11MonitorsTest, AdaptersAreTheRandrMonitorsWithThePrimaryFirst) {
    std::vector<AdapterInfo> adapters = currentAdapters();
    ASSERT_EQ(adapters.size(), 1u) << "Xvfb's screen is one monitor";
    EXPECT_EQ(adapters[0].currentMode.Width, 2048u);
    ASSERT_FALSE(adapters[0].modes.empty());
    // Until monitors are set, the one adapter is the whole screen, and its widest listed mode is
    // 2048.
    EXPECT_EQ(adapters[0].modes.back().Width, 2048u) << "its output's modes";

    // The first monitor takes Xvfb's output over, the primary on its right has none.
    ASSERT_TRUE(server.runClient("xrandr --setmonitor left 1024/300x768/200+0+0 screen"));
    // The leading asterisk makes right the primary monitor, at x = 1024 with no output of its own.
    // So adapter 0 is right (x 1024) and adapter 1 is left (x 0).
    ASSERT_TRUE(server.runClient("xrandr --setmonitor '*right' 1024/300x768/200+1024+0 none"));
    adapters = currentAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(std::tuple(adapters[0].x, adapters[0].y, adapters[0].currentMode.Width,
                         adapters[0].currentMode.Height),
              std::tuple(1024, 0, 1024u, 768u));
    EXPECT_EQ(std::tuple(adapters[1].x, adapters[1].currentMode.Width), std::tuple(0, 1024u));
    // A monitor that is part of an output has no modes but its own size.
    ASSERT_EQ(adapters[1].modes.size(), 1u);
    EXPECT_EQ(adapters[1].modes[0].Width, 1024u);

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), S_OK);
    // Both monitors form one group under adapter 0.
    EXPECT_EQ(caps.NumberOfAdaptersInGroup, 2u);
    d3d->Release();
}

TEST_F(X11MonitorsTest, AFullScreenHeadShowsOnItsMonitorAtItsOwnAspect) {
    // The primary on the right offers a 16:9 mode; the window covers both monitors.
    AdapterInfo right, left;
    right.currentMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    right.modes = {right.currentMode, {1024, 576, 60, D3DFMT_X8R8G8B8}};
    right.x = 1024;
    left.currentMode = right.currentMode;
    left.modes = {left.currentMode};
    // The right monitor is the primary at x = 1024 and has an extra 1024 x 576 mode; the left one
    // keeps the default position.
    overrideAdapters({right, left});

    Display* x11 = XOpenDisplay(server.name());
    ASSERT_NE(x11, nullptr);
    Window window = XCreateSimpleWindow(x11, DefaultRootWindow(x11), 0, 0, 2048, 768, 0, 0,
                                        0xFFFFFF);  // white until something is shown
    XMapWindow(x11, window);
    XSync(x11, False);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p;
    p.Windowed = 0;
    p.BackBufferWidth = 1024;
    p.BackBufferHeight = 576;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &device), S_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), S_OK);
    device->ColorFill(back, nullptr, RED);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    XSync(x11Connection(), False);

    // Unlike windowPixel, this lambda does not check the image for null.
    auto pixel = [&](int px, int py) {
        XImage* image = XGetImage(x11, window, px, py, 1, 1, AllPlanes, ZPixmap);
        D3DCOLOR colour = 0xFF000000u | D3DCOLOR(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return colour;
    };
    const D3DCOLOR BLACK = 0xFF000000u;
    // 1024 x 576 on a 1024 x 768 monitor: 96 rows of black above and below.
    EXPECT_EQ(pixel(1024 + 512, 96), RED);
    EXPECT_EQ(pixel(2047, 671), RED);
    EXPECT_EQ(pixel(1024 + 512, 95), BLACK);
    EXPECT_EQ(pixel(1024, 672), BLACK);
    EXPECT_EQ(pixel(1023, 300), BLACK) << "the picture crossed the seam";
    EXPECT_EQ(pixel(0, 0), BLACK);
    back->Release();
    device->Release();
    d3d->Release();
    XDestroyWindow(x11, window);
    XCloseDisplay(x11);
}

}  // namespace
}  // namespace kestravo::testing
