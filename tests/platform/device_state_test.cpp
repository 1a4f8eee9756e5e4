/*
 * Tests the recording device's state tracking through a subclass that logs every stateChanging
 * report. The fixture builds a device with an 8 by 4 back buffer and a D16 depth surface. It then
 * creates a plain texture, a render-target texture, their level-0 surfaces, a depth surface, a
 * vertex buffer and a shader program, and releases them all before the device. The tests check
 * four things: a setter reports once only when it changes a value, rejected calls report nothing,
 * only suitable surfaces bind as target or depth, and Reset returns states to their defaults and
 * drops bindings.
 */
#include "platform/d3d9/device_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/d3d9/recording_device.h"

namespace kestravo {
namespace {

// Notes every change the device is told of.
class ChangeListeningDevice : public RecordingDevice {
  public:
    using RecordingDevice::RecordingDevice;
    // Each entry holds the kind of state and its index: a stage, render state or transform type,
    // or 0 where the kind has none.
    std::vector<std::pair<StateChange, DWORD>> changes;

  protected:
    void stateChanging(StateChange change, DWORD index) override {
        changes.emplace_back(change, index);
        // Passes the report on so the recording device still acts on it.
        RecordingDevice::stateChanging(change, index);
    }
};

struct DeviceStateTest : ::testing::Test {
    DeviceStateTest() {
        // Fields not named in the initializer are zero.
        device = new ChangeListeningDevice(D3DPRESENT_PARAMETERS{
            .BackBufferWidth = 8,
            .BackBufferHeight = 4,
            .EnableAutoDepthStencil = 1,
            .AutoDepthStencilFormat = D3DFMT_D16,
        });
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &targetTexture, nullptr);
        // Level 0 of each texture becomes a surface; the destructor releases these along with the
        // textures.
        targetTexture->GetSurfaceLevel(0, &target);
        texture->GetSurfaceLevel(0, &plainSurface);
        device->CreateDepthStencilSurface(4, 4, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &depth,
                                          nullptr);
        device->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr);
        device->CreateShaderProgram("void main(){}", "void main(){}", &program, nullptr);
    }
    ~DeviceStateTest() override {
        for (IUnknownLike* object : std::initializer_list<IUnknownLike*>{
                 texture, targetTexture, target, plainSurface, depth, buffer, program}) {
            // Released in list order, surfaces after the textures they came from, and the device
            // last.
            object->Release();
        }
        device->Release();
    }

    ChangeListeningDevice* device;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DTexture9* targetTexture = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* plainSurface = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IShaderProgram* program = nullptr;
};

// The GL device sends its held draws and marks what to set again on these reports: a missed
// one draws with stale state, a needless one breaks up merged draws.
TEST_F(DeviceStateTest, ACallIsReportedOnceWhenItChangesAValueAndNotWhenItKeepsIt) {
    D3DXMATRIX scaled = identityMatrix();
    // Differs from identity only at [0][0], so setting it as the view is a real change.
    scaled.m[0][0] = 2.0f;
    D3DXMATRIX identity = identityMatrix();
    D3DMATERIAL9 shiny;
    shiny.Power = 5.0f;
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        StateChange change;
        DWORD index;
    };
    const Case changing[] = {
        {"render state", [&] { return device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA); },
         StateChange::RenderState, D3DRS_SRCBLEND},
        {"sampler state",
         [&] { return device->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR); },
         StateChange::SamplerState, 2},
        {"stage state",
         [&] { return device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE); },
         StateChange::StageState, 1},
        {"transform", [&] { return device->SetTransform(D3DTS_VIEW, &scaled); },
         StateChange::Transform, D3DTS_VIEW},
        {"material", [&] { return device->SetMaterial(&shiny); }, StateChange::Material, 0},
        {"texture", [&] { return device->SetTexture(3, texture); }, StateChange::Texture, 3},
        {"vertex format", [&] { return device->SetFVF(D3DFVF_XYZ); }, StateChange::VertexFormat, 0},
        {"stream", [&] { return device->SetStreamSource(0, buffer, 0, 12); }, StateChange::Stream,
         0},
        {"program", [&] { return device->SetShaderProgram(program); }, StateChange::ShaderProgram,
         0},
        {"render target", [&] { return device->SetRenderTarget(0, target); },
         StateChange::RenderTarget, 0},
        {"depth surface", [&] { return device->SetDepthStencilSurface(nullptr); },
         StateChange::DepthSurface, 0},
    };
    // Each call runs twice. The first run changes the value and must report once, with the
    // expected kind and index. The second sets the same value again and must add no report.
    for (const Case& c : changing) {
        SCOPED_TRACE(c.name);
        device->changes.clear();
        EXPECT_EQ(c.call(), S_OK);
        EXPECT_EQ(c.call(), S_OK);
        ASSERT_EQ(device->changes.size(), 1u);
        EXPECT_EQ(device->changes[0], std::make_pair(c.change, c.index));
    }

    // Each of these sets a value the device already holds. SRCBLEND was set above, ZFUNC and the
    // world identity are defaults, and only stage 3 got a texture, so stage 0 is already empty.
    device->changes.clear();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);  // its default
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTexture(0, nullptr);
    EXPECT_TRUE(device->changes.empty());
}

TEST_F(DeviceStateTest, FailedCallsChangeNothing) {
    device->changes.clear();
    // Each call gives an index, type or stream the device does not accept; it returns E_FAIL and
    // sends no report.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(D3DRS_COUNT), 1), E_FAIL);
    EXPECT_EQ(device->SetSamplerState(MAX_TEXTURE_STAGES, D3DSAMP_MINFILTER, 2), E_FAIL);
    EXPECT_EQ(device->SetTexture(MAX_TEXTURE_STAGES, texture), E_FAIL);
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(7), nullptr), E_FAIL);
    EXPECT_EQ(device->SetStreamSource(1, buffer, 0, 12), E_FAIL);
    EXPECT_TRUE(device->changes.empty());
}

// Both devices take only surfaces made for rendering as targets and only depth surfaces for
// depth, so the recording device catches what the GL device would refuse.
TEST_F(DeviceStateTest, TargetsMustBeMadeForRenderingAndDepthSurfacesMustHoldDepth) {
    // Refused as the target: a texture surface made without render-target usage, a depth surface,
    // a slot other than 0, and null.
    EXPECT_EQ(device->SetRenderTarget(0, plainSurface), E_FAIL);
    EXPECT_EQ(device->SetRenderTarget(0, depth), E_FAIL);
    EXPECT_EQ(device->SetRenderTarget(1, target), E_FAIL);
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), E_FAIL);
    EXPECT_EQ(device->SetRenderTarget(0, target), S_OK);
    // A colour target is refused as the depth surface.
    EXPECT_EQ(device->SetDepthStencilSurface(target), E_FAIL);
    EXPECT_EQ(device->SetDepthStencilSurface(depth), S_OK);

    IDirect3DSurface9* bound = nullptr;
    // The getters return the bound surfaces with a reference the caller releases.
    ASSERT_EQ(device->GetRenderTarget(0, &bound), S_OK);
    EXPECT_EQ(bound, target);
    bound->Release();
    ASSERT_EQ(device->GetDepthStencilSurface(&bound), S_OK);
    EXPECT_EQ(bound, depth);
    bound->Release();
}

TEST_F(DeviceStateTest, ResetStatesGoesBackToDefaultsAndLetsGoOfBindings) {
    D3DXMATRIX scaled = identityMatrix();
    scaled.m[1][1] = 3.0f;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetSamplerState(5, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTransform(D3DTS_PROJECTION, &scaled);
    device->SetTexture(2, texture);
    device->SetShaderProgram(program);
    device->SetFVF(D3DFVF_XYZ);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 8;
    p.BackBufferHeight = 4;
    // Reset must bring every state and binding set above back to its default.
    ASSERT_EQ(device->Reset(&p), S_OK);

    // D3DCULL_CCW is the default cull mode, replacing the NONE set above.
    EXPECT_EQ(device->renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(device->renderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE)) << "no depth surface";
    EXPECT_EQ(device->samplerState(5, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    D3DXMATRIX projection;
    device->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_EQ(projection.m[1][1], 1.0f);
    // Texture, program and vertex format bindings are dropped, not only the render states.
    EXPECT_EQ(device->texture(2), nullptr);
    EXPECT_EQ(device->shaderProgram(), nullptr);
    EXPECT_EQ(device->fvf(), 0u);
}

}  // namespace
}  // namespace kestravo
