/*
 * Tests how the host creates its Direct3D device against a fake Direct3D that logs each device
 * request and can be told which caps, modes and attempts to report or fail. The fixture hands the
 * saver windows a window system that makes headless windows and keeps them in extraWindows, so
 * extra heads can be checked and destroyed. Each test writes an ini, adjusts the fake, makes the
 * host and calls create with a headless window. It then reads the present parameters, the logged
 * requests and, on failure, the recorded error location and pending quit.
 */
#include <gtest/gtest.h>

#include "platform/d3d9/display.h"
#include "tests/host/fake_host_fixture.h"

namespace kestravo::testing {
namespace {

class DeviceSetup : public HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Each extra window the host asks for is made headless and remembered so that TearDown can
        // destroy it.
        saverWindows().setWindowSystem({[this](HWND, int width, int height) {
                                            HWND window = createHeadlessWindow(width, height);
                                            extraWindows.push_back(window);
                                            return window;
                                        },
                                        [](HWND window) { destroyHeadlessWindow(window); }});
    }
    void TearDown() override {
        for (HWND window : windows) {
            destroyHeadlessWindow(window);
        }
        for (HWND window : extraWindows) {
            destroyHeadlessWindow(window);
        }
        HostFixture::TearDown();
    }
    // Windows made here are destroyed in TearDown along with the extra ones.
    HWND window(int width, int height) {
        windows.push_back(createHeadlessWindow(width, height));
        return windows.back();
    }

    std::vector<HWND> windows;
    std::vector<HWND> extraWindows;
};

TEST_F(DeviceSetup, PreviewWindowGetsAWindowedDeviceOfItsSize) {
    writeIni("[main]\nMultiHead=1\n");
    // Even with MultiHead on and a group of two, the preview window below gets one windowed head
    // and no extra window.
    fake->caps.NumberOfAdaptersInGroup = 2;
    ScreenMainHost& h = makeHost();
    ASSERT_EQ(h.create(window(152, 112)), S_OK);
    ASSERT_EQ(fake->requests.size(), 1u);
    const DeviceRequest& request = fake->requests[0];
    EXPECT_EQ(request.flags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    ASSERT_EQ(h.getHeadCount(), 1);
    const D3DPRESENT_PARAMETERS& params = h.getPresentParams()[0];
    EXPECT_EQ(params.BackBufferWidth, 152u);
    EXPECT_EQ(params.BackBufferHeight, 112u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(params.Windowed, 1);
    // The windowed device names no device window.
    EXPECT_EQ(params.hDeviceWindow, 0u);
    EXPECT_EQ(h.getSettings().displayWidth, 152);
    EXPECT_EQ(h.getSettings().displayHeight, 112);
    // The first device call is the depth surface, at the window's size.
    EXPECT_EQ(fake->log.calls.front(), "CreateDepthStencilSurface 152x112");
    EXPECT_TRUE(extraWindows.empty());
}

TEST_F(DeviceSetup, ExactlySixFortyByFourEightyIsFullScreen) {
    writeIni("[main]\nDisplay=800 x 600\n");
    ScreenMainHost& h = makeHost();
    // A window of exactly this size is taken as full screen and the back buffer uses the ini's
    // Display size instead.
    HWND saver = window(640, 480);
    ASSERT_EQ(h.create(saver), S_OK);
    const D3DPRESENT_PARAMETERS& params = h.getPresentParams()[0];
    EXPECT_EQ(params.Windowed, 0);
    EXPECT_EQ(params.BackBufferWidth, 800u);
    EXPECT_EQ(params.BackBufferHeight, 600u);
    EXPECT_EQ(params.hDeviceWindow, saver);
    EXPECT_EQ(params.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(fake->requests[0].focus, saver);
}

TEST_F(DeviceSetup, AGroupOfTwoGetsAnExtraWindowAndTheGroupFlag) {
    writeIni("[main]\nMultiHead=1\nDisplay=1280 x 1024\n");
    fake->caps.NumberOfAdaptersInGroup = 2;
    // The second head's size and refresh rate come from this mode: 1024x768 at 75.
    fake->modes.push_back({1024, 768, 75, D3DFMT_X8R8G8B8});
    ScreenMainHost& h = makeHost();
    HWND saver = window(1280, 1024);
    ASSERT_EQ(h.create(saver), S_OK);
    ASSERT_EQ(h.getHeadCount(), 2);
    EXPECT_NE(fake->requests[0].flags & D3DCREATE_ADAPTERGROUP_DEVICE, 0u);
    const D3DPRESENT_PARAMETERS& second = h.getPresentParams()[1];
    EXPECT_EQ(second.BackBufferWidth, 1024u);
    EXPECT_EQ(second.BackBufferHeight, 768u);
    EXPECT_EQ(second.FullScreen_RefreshRateInHz, 75u);
    ASSERT_EQ(extraWindows.size(), 1u);
    EXPECT_EQ(second.hDeviceWindow, extraWindows[0]);
    RECT rect;
    ASSERT_TRUE(getWindowRect(extraWindows[0], &rect));
    EXPECT_EQ(rect.right - rect.left, 1024);
    // The extra window goes with the saver window.
    ASSERT_NE(saverWindows().find(extraWindows[0]), nullptr);
    EXPECT_EQ(saverWindows().find(extraWindows[0])->parent, saver);
}

// A group of one has no extra window, but asks for the group all the same: a monitor added
// while the saver runs then shows the picture too.
TEST_F(DeviceSetup, AGroupOfOneHasNoExtraWindowButTheGroupFlag) {
    writeIni("[main]\nMultiHead=1\n");
    ScreenMainHost& h = makeHost();
    ASSERT_EQ(h.create(window(1280, 1024)), S_OK);
    EXPECT_EQ(h.getHeadCount(), 1);
    EXPECT_NE(fake->requests[0].flags & D3DCREATE_ADAPTERGROUP_DEVICE, 0u);
    EXPECT_TRUE(extraWindows.empty());
}

TEST_F(DeviceSetup, WithoutMultiHeadTheDeviceIsNoGroupDevice) {
    writeIni("[main]\nMultiHead=0\n");
    fake->caps.NumberOfAdaptersInGroup = 2;
    fake->modes.push_back({1024, 768, 75, D3DFMT_X8R8G8B8});
    ScreenMainHost& h = makeHost();
    ASSERT_EQ(h.create(window(1280, 1024)), S_OK);
    EXPECT_EQ(h.getHeadCount(), 1);
    EXPECT_EQ(fake->requests[0].flags & D3DCREATE_ADAPTERGROUP_DEVICE, 0u);
}

// The fake's shader versions and the number of create attempts it fails, with the type and flags
// of the request that finally succeeds.
struct CapsCase {
    const char* name;
    DWORD pixelShader;
    DWORD vertexShader;
    int failingAttempts;
    D3DDEVTYPE expectedType;
    DWORD expectedFlags;
};

class CapsFallbacks : public DeviceSetup, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(CapsFallbacks, ChoosesTheDeviceOfTheFirstWorkingAttempt) {
    const CapsCase& c = GetParam();
    fake->caps.PixelShaderVersion = c.pixelShader;
    fake->caps.VertexShaderVersion = c.vertexShader;
    fake->failingAttempts = c.failingAttempts;
    ScreenMainHost& h = makeHost();
    ASSERT_EQ(h.create(window(152, 112)), S_OK);
    // One logged request per failed attempt plus the one that works.
    ASSERT_EQ(static_cast<int>(fake->requests.size()), c.failingAttempts + 1);
    EXPECT_EQ(fake->requests.back().type, c.expectedType);
    EXPECT_EQ(fake->requests.back().flags, c.expectedFlags);
}

// Pixel shader 1.0 gives the reference device with hardware vertex processing; no vertex shader
// gives HAL with software processing; with full caps, one failure falls back to HAL software and
// two to REF software.
const CapsCase kCapsCases[] = {
    {"Capable", D3DPS_VERSION(1, 1), D3DVS_VERSION(1, 1), 0, D3DDEVTYPE_HAL,
     D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {"PixelShaderOneZero", D3DPS_VERSION(1, 0), D3DVS_VERSION(1, 1), 0, D3DDEVTYPE_REF,
     D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {"NoVertexShader", D3DPS_VERSION(2, 0), 0, 0, D3DDEVTYPE_HAL,
     D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {"SecondAttempt", D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0), 1, D3DDEVTYPE_HAL,
     D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {"ThirdAttempt", D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0), 2, D3DDEVTYPE_REF,
     D3DCREATE_SOFTWARE_VERTEXPROCESSING},
};

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(DeviceSetup, CapsFallbacks, ::testing::ValuesIn(kCapsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSetup, EachFailureRecordsItsLocation) {
    struct Failure {
        const char* name;
        std::function<void(DeviceSetup&)> arrange;
        int width, height;
        int line;
    };
    const Failure failures[] = {
        {"no caps", [](DeviceSetup& t) { t.fake->halCaps = t.fake->refCaps = false; }, 640, 480,
         171},
        {"windowed mode", [](DeviceSetup& t) { t.fake->failingModes.insert(0); }, 152, 112, 174},
        {"full-screen mode", [](DeviceSetup& t) { t.fake->failingModes.insert(0); }, 640, 480, 195},
        {"extra head mode",
         [](DeviceSetup& t) {
             t.writeIni("[main]\nMultiHead=1\n");
             t.fake->caps.NumberOfAdaptersInGroup = 2;
         },
         640, 480, 219},
        {"every attempt", [](DeviceSetup& t) { t.fake->failingAttempts = 3; }, 640, 480, 316},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        // A fresh fake per case, so failures arranged earlier do not carry over; currentFake is
        // pointed at it too.
        fake = std::make_unique<FakeDirect3D>();
        currentFake() = fake.get();
        writeIni("");
        failure.arrange(*this);
        ScreenMainHost& h = makeHost();
        // Cleared so the quit and location checked below come from this create alone.
        clearQuitMessage();
        errorLocation() = ErrorLocation{};
        EXPECT_EQ(h.create(window(failure.width, failure.height)), E_FAIL);
        // Each failure is expected to leave its own line in errorLocation, with the name
        // ScreenMain and a pending quit of 1.
        EXPECT_EQ(errorLocation().line, failure.line);
        EXPECT_STREQ(errorLocation().name, "ScreenMain");
        EXPECT_EQ(pendingQuit(), 1);
    }
}

TEST_F(DeviceSetup, UnknownWindowAndMissingDirect3DFail) {
    ScreenMainHost& h = makeHost();
    // A window handle the host does not know fails first, before Direct3D is used.
    EXPECT_EQ(h.create(999999), E_FAIL);
    EXPECT_EQ(errorLocation().line, 165);
    // With no fake Direct3D at all, create fails at a different recorded line.
    currentFake() = nullptr;
    EXPECT_EQ(h.create(window(640, 480)), E_FAIL);
    EXPECT_EQ(errorLocation().line, 168);
}

TEST_F(DeviceSetup, FailedDepthSurfaceFailsWithoutALocation) {
    fake->log.failing.insert("CreateDepthStencilSurface");
    ScreenMainHost& h = makeHost();
    EXPECT_EQ(h.create(window(640, 480)), E_FAIL);
    EXPECT_EQ(errorLocation().line, 0);
    EXPECT_EQ(pendingQuit(), -1);
}

}  // namespace
}  // namespace kestravo::testing
