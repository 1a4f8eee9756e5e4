/*
 * Exercises RecordingDevice and RecordingDirect3D. The device starts from Direct3D's default
 * states and returns whatever was set. It logs each call as text and keeps copies of the draw data
 * with the state in force at that moment. It can fail a chosen call once, builds full mip chains,
 * counts live objects across devices, fills surface pixels and tracks shader uniform values. The
 * fixture builds a fresh 8x4 device with a 16-bit depth buffer for every test and releases it
 * afterwards.
 */
#include "platform/d3d9/recording_device.h"

#include <gtest/gtest.h>

namespace kestravo {
namespace {

struct RecordingDeviceTest : ::testing::Test {
    RecordingDeviceTest() {
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 8;
        p.BackBufferHeight = 4;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        device = new RecordingDevice(p);
    }
    ~RecordingDeviceTest() override { device->Release(); }
    RecordingDevice* device;
};

TEST_F(RecordingDeviceTest, StartsWithDirect3DDefaultsAndReturnsWhatWasSet) {
    DWORD value = 0;
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD initial;
        DWORD set;
    };
    // Each set value differs from the default, so reading it back proves the write was kept.
    const Case cases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE, D3DZB_FALSE},
        {D3DRS_ZWRITEENABLE, 1, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS, D3DCMP_GREATER},
        {D3DRS_SRCBLEND, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_ONE},
        {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFFu, 0x80808080u},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(device->GetRenderState(c.state, &value), S_OK);
        EXPECT_EQ(value, c.initial) << c.state;
        device->SetRenderState(c.state, c.set);
        device->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.set) << c.state;
    }
    // Stage and sampler defaults hold beyond stage 0: stage 0 modulates, stage 1 is disabled, and
    // sampler 3 wraps.
    device->GetSamplerState(3, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
}

TEST_F(RecordingDeviceTest, RecordsCallsInOrderWithReadableText) {
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    // Render-state names print symbolically, while other enums and colours print as decimals:
    // 0xFF102030 becomes 4279246896 and 1.0f becomes 1. The null rect pointer is not printed, so
    // Clear shows five arguments.
    EXPECT_EQ(device->log(),
              "SetRenderState(D3DRS_ZENABLE,1)\n"
              "SetSamplerState(0,D3DSAMP_MINFILTER,2)\n"
              "Clear(0,1,4279246896,1,0)\n");
    EXPECT_EQ(device->countCalls("SetRenderState"), 1);
    // Arguments are stored as doubles. Index 2 is the colour, because the rect pointer takes no
    // slot.
    EXPECT_EQ(device->lastCall("Clear")->args[2], double(0xFF102030u));
}

TEST_F(RecordingDeviceTest, DrawPrimitiveUPCopiesVerticesAndState) {
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    Vertex quad[4] = {
        {0, 0, 0, 1, 0, 0}, {7, 0, 0, 1, 1, 0}, {0, 3, 0, 1, 0, 1}, {7, 3, 0, 1, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    // Changing the array after the call shows that the record copied the vertex bytes.
    quad[1].x = 99;  // the record keeps the bytes of the time of the call
    const RecordedCall* draw = device->lastCall("DrawPrimitiveUP");
    ASSERT_NE(draw, nullptr);
    // 24 is the stride: six 4-byte floats.
    EXPECT_EQ(draw->text(), "DrawPrimitiveUP(D3DPT_TRIANGLESTRIP,2,24)");
    // A strip of 2 triangles uses 4 vertices.
    EXPECT_EQ(draw->vertexCount(), 4u);
    EXPECT_EQ(draw->vertex<Vertex>(1).x, 7.0f);
    // The record keeps a snapshot of the FVF and render states in force at the draw.
    EXPECT_EQ(draw->fvf, D3DFVF_XYZRHW | D3DFVF_TEX1);
    EXPECT_EQ(draw->renderStates[D3DRS_ALPHABLENDENABLE], 1u);
}

TEST_F(RecordingDeviceTest, IndexedDrawsKeepIndexes) {
    float vertices[4 * 5] = {};
    const std::uint16_t indexes[6] = {0, 1, 2, 2, 1, 3};
    // Vertex stride 20 is five floats. The 16-bit indices come back widened to 32 bits.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indexes, false, vertices, 20);
    const RecordedCall* draw = device->lastCall("DrawIndexedPrimitiveUP");
    EXPECT_EQ(draw->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(draw->vertexCount(), 4u);
}

TEST_F(RecordingDeviceTest, ChosenCallsFailAndCreateNothing) {
    device->failNext("CreateTexture");
    // The pointer starts non-null, so the failing call must be shown to write nullptr.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &texture, nullptr),
              E_FAIL);
    EXPECT_EQ(texture, nullptr);
    // A failed call is still logged, together with its result.
    EXPECT_EQ(device->lastCall("CreateTexture")->result, E_FAIL);
    // failNext affects only the next matching call, so this one succeeds.
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &texture, nullptr),
              S_OK);
    texture->Release();
}

TEST_F(RecordingDeviceTest, TexturesHaveFullMipChainsAndObjectsAreFreed) {
    int before = RecordingDevice::liveObjects();
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain. Each level halves each side but never below 1.
    ASSERT_EQ(
        device->CreateTexture(8, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);  // 8x2, 4x1, 2x1, 1x1
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(1, &level);
    D3DSURFACE_DESC desc;
    level->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 1u);
    device->SetTexture(0, texture);
    texture->Release();
    level->Release();
    // Binding the texture to a stage holds a reference, so releasing it here does not free it.
    EXPECT_GT(RecordingDevice::liveObjects(), before);  // still bound to stage 0
    device->SetTexture(0, nullptr);
    // liveObjects is static, so it counts objects from every device. Unbinding frees the texture
    // and its level, returning the count to its earlier value.
    EXPECT_EQ(RecordingDevice::liveObjects(), before);
}

TEST_F(RecordingDeviceTest, ClearAndColorFillFillTheSurfacesPixels) {
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // The right and bottom edges are exclusive, so only pixels (1,1) and (2,1) are filled, and
    // (3,1) keeps the clear colour.
    RECT rect{1, 1, 3, 2};
    device->ColorFill(back, &rect, 0xFFFF0000u);
    // The back buffer is 8x4, read row by row, so pixel (x,y) sits at index y*8+x.
    std::vector<D3DCOLOR> pixels(8 * 4);
    ASSERT_EQ(device->ReadSurfacePixels(back, pixels.data()), S_OK);
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[1 * 8 + 1], 0xFFFF0000u);
    EXPECT_EQ(pixels[1 * 8 + 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[1 * 8 + 3], 0xFF0000FFu);
    back->Release();
}

TEST_F(RecordingDeviceTest, ShaderProgramsKnowTheirUniformsAndKeepValues) {
    IShaderProgram* program = nullptr;
    ASSERT_EQ(
        device->CreateShaderProgram("uniform mat4 view_proj_matrix; void main(){}",
                                    "uniform sampler2D TMap; void main(){}", &program, nullptr),
        S_OK);
    // Uniforms are looked up from both shader sources. The same name always gives the same
    // location, and an unknown name gives -1.
    int matrix = program->GetUniformLocation("view_proj_matrix");
    EXPECT_GE(matrix, 0);
    EXPECT_EQ(program->GetUniformLocation("view_proj_matrix"), matrix);
    EXPECT_EQ(program->GetUniformLocation("missing"), -1);
    device->SetShaderProgram(program);
    const float value[2] = {0.5f, 2.0f};
    device->SetShaderFloats(matrix, value, 2);
    // Values are stored per location for the bound program.
    EXPECT_EQ(device->shaderFloats().at(matrix), (std::vector<float>{0.5f, 2.0f}));
    device->SetShaderProgram(nullptr);
    program->Release();
}

// An adapter-group device makes one swap chain per head, each sized from that head's own present
// parameters.
TEST(RecordingDirect3DTest, AdapterGroupDeviceHasASwapChainPerHead) {
    AdapterInfo first, second;
    first.currentMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    first.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, first.currentMode};
    second.currentMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    second.modes = {second.currentMode};
    auto* d3d = new RecordingDirect3D({first, second});
    D3DPRESENT_PARAMETERS heads[2];
    heads[0].BackBufferWidth = 800;
    heads[0].BackBufferHeight = 600;
    heads[1].BackBufferWidth = 1024;
    heads[1].BackBufferHeight = 768;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_ADAPTERGROUP_DEVICE, heads, &device),
        S_OK);
    EXPECT_EQ(device->GetNumberOfSwapChains(), 2u);
    IDirect3DSwapChain9* chain = nullptr;
    device->GetSwapChain(1, &chain);
    IDirect3DSurface9* back = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    back->Release();
    chain->Release();
    device->Release();

    // The armed failure makes CreateDevice return E_FAIL and null the out pointer.
    d3d->failNext("CreateDevice");
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, heads, &device), E_FAIL);
    EXPECT_EQ(device, nullptr);
    // A full-screen back buffer must match a listed mode of its adapter, and 1000x600 is not one.
    heads[0].BackBufferWidth = 1000;  // no mode of the monitor
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, heads, &device), E_FAIL);
    heads[0].Windowed = 1;  // any size in a window
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, heads, &device), S_OK);
    device->Release();
    d3d->Release();
}

}  // namespace
}  // namespace kestravo
