// The GL device in an X window on an Xvfb server of the test's own: what Present shows, read
// back from the server, and what happens when the server goes away.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"

// Xlib's macros (None, Bool) clash with GoogleTest's names: its headers come last.
#include <X11/Xutil.h>

#include "platform/d3d9/x11_connection.h"
#include "tests/support/xvfb_server.h"

namespace kestravo::testing {
namespace {

constexpr D3DCOLOR RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, GREEN = 0xFF00FF00u;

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
        XSync(x11, False);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        safeRelease(device);
        safeRelease(d3d);
        if (x11 != nullptr) {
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
            return 0;
        }
        unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return 0xFF000000u | D3DCOLOR(pixel & 0xFFFFFF);
    }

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
    EXPECT_EQ(rect.right - rect.left, 64);
    EXPECT_EQ(rect.bottom - rect.top, 48);
}

TEST_F(X11DeviceTest, PresentShowsTheBackBufferScaledToTheWindow) {
    // A 32 x 24 back buffer in a 64 x 48 window: top half red, bottom half blue.
    D3DPRESENT_PARAMETERS p;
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

}  // namespace
}  // namespace kestravo::testing
