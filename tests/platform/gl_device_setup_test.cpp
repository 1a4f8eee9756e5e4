// The GL Direct3D object and device: adapters, caps, device creation, states, shader programs
// and failures (headless, EGL surfaceless).
#include <gtest/gtest.h>

#include "platform/d3d9/recording_device.h"
#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

// Each test gets a headless 1280 x 720 display and a fresh IDirect3D9. Any window made through
// window() is recorded so TearDown can destroy it. TearDown also resets the adapter and caps
// overrides that some tests install, so they do not carry into the next test.
class Direct3DTest : public ::testing::Test {
  protected:
    // The headless display is chosen before Direct3DCreate9, because the object's single adapter
    // reports this display's mode, as the first test checks.
    void SetUp() override {
        useHeadlessDisplay(1280, 720);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        // The Direct3D object is released before the overrides are reset and the windows are
        // destroyed.
        safeRelease(d3d);
        overrideAdapters({});
        overrideDeviceCaps(nullptr, nullptr);
        for (HWND w : windows) {
            destroyHeadlessWindow(w);
        }
    }
    HWND window(int width, int height) {
        // Every window is pushed so TearDown can destroy it; the handle returned is the one just
        // pushed.
        windows.push_back(createHeadlessWindow(width, height));
        return windows.back();
    }

    IDirect3D9* d3d = nullptr;
    // Windows made by window() during one test, all destroyed in TearDown.
    std::vector<HWND> windows;
};

TEST_F(Direct3DTest, HeadlessAdapterHasTheChosenModeAmongCommonOnes) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), S_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Height, 720u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // The headless display has only adapter 0, so asking for adapter 1 fails with E_FAIL rather
    // than returning a mode.
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), E_FAIL);
    UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    EXPECT_GE(count, 5u);
    bool found = false;
    // Every index below the count must enumerate with S_OK; found stays true once any mode equals
    // the chosen 1280 x 720.
    for (UINT i = 0; i < count; ++i) {
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), S_OK);
        found = found || (mode.Width == 1280 && mode.Height == 720);
    }
    EXPECT_TRUE(found);
    // An index equal to the count is one past the end and must fail.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), E_FAIL);
}

TEST_F(Direct3DTest, CapsOfferShadersAndTheAdapterGroup) {
    AdapterInfo head;
    head.currentMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    head.modes = {head.currentMode};
    // Two identical heads, so adapter 0 should report an adapter group of 2 for both device types.
    overrideAdapters({head, head});
    D3DCAPS9 caps;
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        ASSERT_EQ(d3d->GetDeviceCaps(0, type, &caps), S_OK);
        EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
        EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
        EXPECT_EQ(caps.NumberOfAdaptersInGroup, 2u);
        EXPECT_GE(caps.MaxTextureWidth, 2048u);
    }
    D3DCAPS9 weak;
    weak.PixelShaderVersion = D3DPS_VERSION(1, 0);
    // The first argument overrides only HAL caps: afterwards HAL reports pixel shader 1.0 while
    // REF still reports at least 1.1.
    overrideDeviceCaps(&weak, nullptr);
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 0));
    d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps);
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
}

TEST_F(Direct3DTest, CreateDeviceSettlesOrRefusesItsParameters) {
    struct Case {
        const char* name;
        BOOL windowed;
        UINT width, height;
        bool knownWindow;
        bool succeeds;
        UINT backWidth, backHeight;
    };
    // Each case gives a requested back buffer size, where 0 x 0 means take the window's size.
    // knownWindow picks between a window made by window() and a handle never created. The last two
    // fields are the size the back buffer must end up with. For example, the first case asks for 0
    // x 0 in the 152 x 112 window and must get a 152 x 112 back buffer.
    const Case cases[] = {
        {"windowed takes the window size", 1, 0, 0, true, true, 152, 112},
        {"windowed with its own size", 1, 64, 32, true, true, 64, 32},
        {"full screen in a mode of the monitor", 0, 800, 600, true, true, 800, 600},
        // The monitor's mode never changes: the picture is scaled onto it.
        {"full screen in a size the monitor lacks", 0, 1000, 700, true, true, 1000, 700},
        {"an unknown window", 1, 0, 0, false, false, 0, 0},
        {"a back buffer beyond every limit", 1, 100000, 100000, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS p;
        p.Windowed = c.windowed;
        p.BackBufferWidth = c.width;
        p.BackBufferHeight = c.height;
        // Windowed devices pass D3DFMT_UNKNOWN; full-screen ones name X8R8G8B8, the format of the
        // headless adapter's mode.
        p.BackBufferFormat = c.windowed ? D3DFMT_UNKNOWN : D3DFMT_X8R8G8B8;
        // Each case with a known window makes a new 152 x 112 window; that size is what the
        // windowed 0 x 0 case expects back.
        HWND focus = c.knownWindow ? window(152, 112) : HWND(12345);
        IDirect3DDevice9* device = nullptr;
        HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, focus,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
        EXPECT_EQ(SUCCEEDED(hr), c.succeeds) << c.name;
        // Failing cases leave device null and are skipped, so only created devices have their back
        // buffer checked.
        if (device == nullptr) {
            continue;
        }
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device->GetRenderTarget(0, &back), S_OK);
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        EXPECT_EQ(desc.Width, c.backWidth) << c.name;
        EXPECT_EQ(desc.Height, c.backHeight) << c.name;
        // CreateDevice writes the settled size back into p, so the 0 x 0 request reads 152 here
        // afterwards.
        EXPECT_EQ(p.BackBufferWidth, c.backWidth) << c.name;
        // GetRenderTarget returned a counted reference, released before the device.
        back->Release();
        device->Release();
    }
}

// Two heads of different sizes, 640 x 480 and 320 x 240, given as an array of two present
// parameters. A group device must make one swap chain per head.
TEST_F(Direct3DTest, AdapterGroupDeviceHasASwapChainPerHead) {
    AdapterInfo first, second;
    first.currentMode = {640, 480, 60, D3DFMT_X8R8G8B8};
    first.modes = {first.currentMode};
    second.currentMode = {320, 240, 60, D3DFMT_X8R8G8B8};
    second.modes = {second.currentMode};
    overrideAdapters({first, second});
    D3DPRESENT_PARAMETERS heads[2];
    heads[0].BackBufferWidth = 640;
    heads[0].BackBufferHeight = 480;
    heads[0].BackBufferFormat = D3DFMT_X8R8G8B8;
    heads[0].hDeviceWindow = window(640, 480);
    // Head 1 copies head 0's format, then takes its own size and its own window.
    heads[1] = heads[0];
    heads[1].BackBufferWidth = 320;
    heads[1].BackBufferHeight = 240;
    heads[1].hDeviceWindow = window(320, 240);
    IDirect3DDevice9* device = nullptr;
    // With D3DCREATE_ADAPTERGROUP_DEVICE, CreateDevice reads both entries of heads, one per
    // adapter in the group.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, heads[0].hDeviceWindow,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_ADAPTERGROUP_DEVICE,
                                heads, &device),
              S_OK);
    ASSERT_EQ(device->GetNumberOfSwapChains(), 2u);
    IDirect3DSwapChain9* chain = nullptr;
    // Swap chain 1 belongs to head 1, so its back buffer must be 320 wide.
    ASSERT_EQ(device->GetSwapChain(1, &chain), S_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    // The picture of head 0 copied to head 1, then presented.
    IDirect3DSurface9* front = nullptr;
    device->GetRenderTarget(0, &front);
    device->ColorFill(front, nullptr, 0xFF336699u);
    // The filled head 0 target is stretched into head 1's 320 x 240 buffer. Pixel (100, 100), at
    // index 100 * 320 + 100, must read the fill colour after Present.
    EXPECT_EQ(device->StretchRect(front, nullptr, back, nullptr, D3DTEXF_LINEAR), S_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    std::vector<D3DCOLOR> pixels(320 * 240);
    device->ReadSurfacePixels(back, pixels.data());
    EXPECT_EQ(pixels[100 * 320 + 100], 0xFF336699u);
    IDirect3DDevice9* other = nullptr;
    // Adapter 1 is not the group's master, so asking it for a group device fails.
    EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, heads[0].hDeviceWindow,
                                D3DCREATE_ADAPTERGROUP_DEVICE, heads, &other),
              E_FAIL)
        << "only the master adapter makes a group device";
    front->Release();
    back->Release();
    chain->Release();
    device->Release();
}

TEST_F(Direct3DTest, RecordingDevicesCanStandInForGl) {
    // Recording devices are switched on only around this one Direct3DCreate9 call, so the object
    // must be a RecordingDirect3D with one adapter. Switching them off straight away keeps other
    // objects on GL.
    useRecordingDevices(true);
    IDirect3D9* recording = Direct3DCreate9(D3D_SDK_VERSION);
    useRecordingDevices(false);
    ASSERT_NE(recording, nullptr);
    EXPECT_NE(dynamic_cast<RecordingDirect3D*>(recording), nullptr);
    EXPECT_EQ(recording->GetAdapterCount(), 1u);
    recording->Release();
}

// --- the device ------------------------------------------------------------------------------

using DeviceTest = HeadlessDeviceTest;

// Each state must first read its Direct3D default. Then 7 is written and read back: 7 differs from
// every default in the table, so the read shows the write took effect.
TEST_F(DeviceTest, StatesStartAtDirect3DDefaultsAndReadBackWhatWasSet) {
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD initial;
    };
    const Case cases[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE},  // no automatic depth surface
        {D3DRS_ZWRITEENABLE, 1},          {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_ALPHAREF, 0},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},   {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},  {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        DWORD value = 0;
        ASSERT_EQ(device->GetRenderState(c.state, &value), S_OK);
        // The state is streamed as its number, so a failing case names which one it was.
        EXPECT_EQ(value, c.initial) << c.state;
        device->SetRenderState(c.state, 7);
        device->GetRenderState(c.state, &value);
        EXPECT_EQ(value, 7u);
    }
    DWORD value = 0;
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    // Sampler 0 and texture stage 0 start at their Direct3D defaults too.
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    device->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_NONE));
    device->GetTextureStageState(0, D3DTSS_COLORARG2, &value);
    EXPECT_EQ(value, D3DTA_CURRENT);
    // makeDevice replaces the fixture's device with a 16 x 16 one that has an automatic depth
    // surface; with it, ZENABLE starts at D3DZB_TRUE.
    makeDevice(16, 16, true);
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_TRUE)) << "with an automatic depth surface";
}

TEST_F(DeviceTest, SurfacesOfImpossibleSizesFailCleanly) {
    struct Case {
        UINT width, height;
        DWORD usage;
    };
    // The sizes are: too large, zero width, zero height, a width of UINT(-16), which wraps to just
    // below 2^32, and a width of 2^20. Every one must fail for both textures and depth surfaces.
    const Case cases[] = {
        {100000, 100000, D3DUSAGE_RENDERTARGET},
        {0, 16, D3DUSAGE_RENDERTARGET},
        {16, 0, 0},
        {UINT(-16), 16, D3DUSAGE_RENDERTARGET},
        {1u << 20, 1, 0},
    };
    for (const Case& c : cases) {
        // The out-pointer starts as a non-null dummy, so the check below shows that failure writes
        // nullptr into it.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(c.width, c.height, 1, c.usage, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, &texture, nullptr),
                  E_FAIL)
            << c.width << "x" << c.height;
        EXPECT_EQ(texture, nullptr);
        IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
        EXPECT_EQ(device->CreateDepthStencilSurface(c.width, c.height, D3DFMT_D16,
                                                    D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr),
                  E_FAIL);
        EXPECT_EQ(depth, nullptr);
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A zero-length vertex buffer fails as well.
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), E_FAIL);
    // The device still works afterwards.
    IDirect3DSurface9* target = makeTarget(2, 2);
    device->ColorFill(target, nullptr, 0xFF808080u);
    // After all those failures the device still fills a 2 x 2 target; index 3 is its last pixel.
    EXPECT_EQ(read(target)[3], 0xFF808080u);
}

TEST_F(DeviceTest, ResetRemakesTheBackBufferAndRestoresDefaults) {
    // The cull mode is changed first, so the later read shows that Reset restores the CCW default.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DPRESENT_PARAMETERS p;
    p.Windowed = 1;
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    p.hDeviceWindow = window;
    ASSERT_EQ(device->Reset(&p), S_OK);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    back->Release();
    p.BackBufferWidth = 100000;
    // Reset refuses a back buffer beyond every limit, just as CreateDevice does.
    EXPECT_EQ(device->Reset(&p), E_FAIL);
}

// A lost present is followed by one Reset with the same parameters, as the render host does.
// The host's own depth surface must still be bound afterwards: its next frames clear colour
// and depth and draw depth-tested, and must show again instead of standing still.
TEST_F(DeviceTest, FramesRenderAgainAfterALostPresentAndItsReset) {
    // The 64 x 64 depth surface matches the fixture's 64 x 64 back buffer, and is bound before any
    // frame.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0,
                                                &depth, nullptr),
              S_OK);
    owned.push_back(depth);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), S_OK);
    D3DPRESENT_PARAMETERS p;
    p.Windowed = 1;
    // p carries no size, and every Reset made by frame() reuses it unchanged.
    p.hDeviceWindow = window;

    // One frame: the background in its colour, a near rectangle in front of a far one.
    auto frame = [&](D3DCOLOR background, D3DCOLOR nearColour) {
        IDirect3DSurface9* back = nullptr;
        // The render target is fetched anew each frame, because Reset remakes the back buffer.
        EXPECT_EQ(device->GetRenderTarget(0, &back), S_OK);
        owned.push_back(back);
        // Depth is cleared to 1.0, so the near rectangle at 0.25 passes. The blue one at 0.75,
        // drawn later over the same area, fails the depth test, so only the near colour shows.
        // Pixel (16, 16), at index 16 * 64 + 16 = 1040, lies inside both rectangles; pixel 0 shows
        // the background.
        EXPECT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0),
            S_OK);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->BeginScene();
        drawRect(8, 8, 24, 24, nearColour, 0.25f);
        drawRect(8, 8, 24, 24, 0xFF0000FFu, 0.75f);
        device->EndScene();
        // Pixels are read before Present, so they hold the frame as drawn, even on the frame whose
        // Present fails.
        std::vector<D3DCOLOR> pixels = read(back);
        if (FAILED(device->Present(nullptr, nullptr, 0, nullptr))) {
            // A failed Present is answered by exactly one Reset with the same parameters.
            EXPECT_EQ(device->Reset(&p), S_OK);
        }
        return std::pair(pixels[0], pixels[16 * 64 + 16]);
    };

    EXPECT_EQ(frame(0xFF101010u, 0xFFFF0000u), std::pair(0xFF101010u, 0xFFFF0000u));
    // Only the second frame's Present fails; its pixels go unchecked, and the two frames after its
    // Reset must show their own colours.
    failNextPresent();
    frame(0xFF202020u, 0xFF00FF00u);
    EXPECT_EQ(frame(0xFF303030u, 0xFFFFFF00u), std::pair(0xFF303030u, 0xFFFFFF00u));
    EXPECT_EQ(frame(0xFF404040u, 0xFF00FFFFu), std::pair(0xFF404040u, 0xFF00FFFFu));
}

TEST_F(DeviceTest, ShaderProgramsUseThePreludeAndTheirUniforms) {
    // inPosition, inTexCoord0, kvToClip and kvEmit are not declared in these sources; they come
    // from the prelude the device adds.
    const char* vertex = R"(
        out vec2 uv;
        void main() {
            uv = inTexCoord0;
            gl_Position = kvToClip(vec4(inPosition.xyz, 1.0));
        })";
    const char* fragment = R"(
        uniform vec4 tint;
        uniform mat4 shift;
        uniform sampler2D picture;
        in vec2 uv;
        void main() {
            kvEmit(texture(picture, uv) * tint + shift * vec4(0.0, 0.0, 0.0, 1.0));
        })";
    IShaderProgram* program = nullptr;
    std::string errors;
    ASSERT_EQ(device->CreateShaderProgram(vertex, fragment, &program, &errors), S_OK) << errors;
    owned.push_back(program);
    // A 1 x 1 white texture goes on stage 3, and the picture sampler is pointed at unit 3 below.
    IDirect3DTexture9* texture = makeTexture(1, 1, 1, {{0xFFFFFFFFu}});
    IDirect3DSurface9* target = makeTarget(2, 2);
    device->ColorFill(target, nullptr, 0xFF000000u);
    device->SetTexture(3, texture);
    ASSERT_EQ(device->SetShaderProgram(program), S_OK);
    // White times tint gives (0.5, 1, 0, 1). shift times (0, 0, 0, 1) adds the translation row (0,
    // 0, 0.5, 0). The sum (0.5, 1, 0.5, 1) reads back as red and blue near 128 and green 255.
    const float tint[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    EXPECT_EQ(device->SetShaderFloats(program->GetUniformLocation("tint"), tint, 4), S_OK);
    // Row 3 of a Direct3D matrix is its translation: p x M adds it to a point.
    float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0};
    EXPECT_EQ(device->SetShaderFloats(program->GetUniformLocation("shift"), shift, 16), S_OK);
    EXPECT_EQ(device->SetShaderSampler(program->GetUniformLocation("picture"), 3), S_OK);
    // A name the program lacks gives -1.
    EXPECT_EQ(program->GetUniformLocation("missing"), -1);
    struct Vertex {
        float x, y, z, u, v;
    };
    // The strip covers all of clip space at depth 0.5, with UV 0..1 across it.
    const Vertex quad[4] = {
        {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), S_OK);
    D3DCOLOR pixel = read(target)[0];
    EXPECT_NEAR(red(pixel), 128, 1);
    EXPECT_EQ(green(pixel), 255);
    EXPECT_NEAR(blue(pixel), 128, 1);

    // kvEmit applies the device's alpha test.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Tint and shift of zero make the output alpha 0. With ALPHAFUNC GREATER and the default
    // ALPHAREF of 0, 0 > 0 fails, so every pixel is dropped and the blue fill stays.
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->SetShaderFloats(program->GetUniformLocation("tint"), clear, 4);
    float none[16] = {};
    device->SetShaderFloats(program->GetUniformLocation("shift"), none, 16);
    device->ColorFill(target, nullptr, 0xFF0000FFu);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    EXPECT_EQ(read(target)[0], 0xFF0000FFu);
    // The program is unbound before the fixture's cleanup.
    device->SetShaderProgram(nullptr);
}

TEST_F(DeviceTest, ShaderCompileErrorsComeBackAsText) {
    // The dummy non-null value shows that a failed compile writes nullptr; the error text must
    // name the vertex stage.
    IShaderProgram* program = reinterpret_cast<IShaderProgram*>(1);
    std::string errors;
    EXPECT_EQ(device->CreateShaderProgram("void main() { nonsense; }", "void main() {}", &program,
                                          &errors),
              E_FAIL);
    EXPECT_EQ(program, nullptr);
    EXPECT_NE(errors.find("vertex"), std::string::npos) << errors;
}

TEST_F(DeviceTest, HeadlessBackBufferHoldsThePresentedPicture) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), S_OK);
    owned.push_back(back);
    ASSERT_EQ(device->BeginScene(), S_OK);
    // A second BeginScene while a scene is open fails.
    EXPECT_EQ(device->BeginScene(), E_FAIL);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
    ASSERT_EQ(device->EndScene(), S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    std::vector<D3DCOLOR> pixels = read(back);
    // The fixture's back buffer is 64 x 64.
    EXPECT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels[0], 0xFF204060u);
    // The fixture's device has no depth surface, so clearing depth fails.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), E_FAIL)
        << "no depth surface to clear";
}

}  // namespace
}  // namespace kestravo::testing
