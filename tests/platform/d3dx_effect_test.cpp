/*
 * Tests the effect loader against a fake device. createEffect compiles effect text through
 * D3DXCreateEffect and turns any error buffer into a string. The EffectTest fixture builds the
 * sample effect before each test and releases it afterwards. Tests follow the call order
 * SetTechnique, Begin, BeginPass, parameter setters with CommitChanges, then EndPass and End. They
 * then check what the fake device recorded: uploaded uniform values, bound textures and sampler
 * states, render states and the bound program. Creation tests check that bad text or a failing
 * shader returns E_FAIL, leaves a null effect and gives a readable message.
 */
#include "platform/d3dx/d3dx_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/fake_device.h"
#include "tests/platform/sample_effect.h"

namespace kestravo {
namespace {

using testing::kSampleEffect;
using testing::LoaderFakeDevice;
using testing::LoaderFakeTexture;

// Calls D3DXCreateEffect with no defines, include handler, flags or pool. If an error buffer comes
// back, it is checked for a trailing NUL, copied into errorText when that is given, and released
// here so no test leaks it.
HRESULT createEffect(LoaderFakeDevice* device, const std::string& text, ID3DXEffect** effect,
                     std::string* errorText = nullptr) {
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr,
                                  nullptr, 0, nullptr, effect, &errors);
    if (errors != nullptr) {
        auto* bytes = static_cast<const char*>(errors->GetBufferPointer());
        // The last byte must be the terminator, so reading the buffer as a C string below stops
        // inside it.
        EXPECT_EQ(bytes[errors->GetBufferSize() - 1], '\0');
        if (errorText != nullptr) {
            *errorText = bytes;
        }
        errors->Release();
    }
    return hr;
}

class EffectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT failure here stops SetUp, and the test body is then skipped instead of running
        // on a null effect.
        ASSERT_EQ(createEffect(&device, kSampleEffect, &effect), S_OK);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override { safeRelease(effect); }

    // Each step must succeed before the next, because BeginPass fails outside Begin. The pass is
    // left open for endPass to close.
    void runPass(const char* technique, UINT pass = 0) {
        ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), S_OK);
        ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(effect->BeginPass(pass), S_OK);
    }
    // Closes what runPass opened, EndPass before End. With Begin flags 0, End also restores the
    // states the pass set.
    void endPass() {
        EXPECT_EQ(effect->EndPass(), S_OK);
        EXPECT_EQ(effect->End(), S_OK);
    }

    // The fake keeps every uniform upload, texture binding, sampler state and render state the
    // effect sets, and the tests read these back.
    LoaderFakeDevice device;
    ID3DXEffect* effect = nullptr;
};

TEST_F(EffectTest, FindsTechniquesAndParametersByName) {
    EXPECT_NE(effect->GetTechniqueByName("burstel"), nullptr);
    // TLight and burstel are distinct techniques, so their handles differ.
    EXPECT_NE(effect->GetTechniqueByName("TLight"), effect->GetTechniqueByName("burstel"));
    EXPECT_EQ(effect->GetTechniqueByName("TBelt"), nullptr);
    EXPECT_NE(effect->GetParameterByName(nullptr, "coronaExp"), nullptr);
    EXPECT_EQ(effect->GetParameterByName(nullptr, "Corona"), nullptr);  // a sampler
    // Lookup is case-sensitive: coronaExp is found, coronaexp is not.
    EXPECT_EQ(effect->GetParameterByName(nullptr, "coronaexp"), nullptr);
    // A null handle is rejected outright.
    EXPECT_EQ(effect->SetFloat(nullptr, 1.0f), E_FAIL);
    EXPECT_EQ(effect->SetTechnique(nullptr), E_FAIL);
    // Names serve as handles too.
    EXPECT_EQ(effect->SetFloat("coronaExp", 0.25f), S_OK);
    EXPECT_EQ(effect->SetFloat("nothing", 0.25f), E_FAIL);
    // Identical passes share one program.
    EXPECT_EQ(device.programsCreated, 1);
}

TEST_F(EffectTest, PassUploadsDefaultsAndSetValues) {
    D3DXMATRIX matrix;
    // Fills the matrix with 0 to 15 in row order, so m[0][1] is 1 and m[1][0] is 4. The checks
    // below use this to tell row order from column order.
    for (int i = 0; i < 16; ++i) {
        matrix.m[i / 4][i % 4] = static_cast<float>(i);
    }
    D3DXVECTOR4 colour{0.1f, 0.2f, 0.3f, 0.4f};
    const float position[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(effect->SetMatrix(effect->GetParameterByName(nullptr, "view_proj_matrix"), &matrix),
              S_OK);
    EXPECT_EQ(effect->SetFloatArray(effect->GetParameterByName(nullptr, "pos0"), position, 3),
              S_OK);

    runPass("burstel");
    // Nothing set coronaExp or lightColor, so these are the defaults from the effect text,
    // uploaded when the pass begins.
    EXPECT_EQ(device.uniform("coronaExp"), std::vector<float>{0.5f});
    EXPECT_EQ(device.uniform("lightColor"), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(device.uniform("pos0"), (std::vector<float>{1, 2, 3}));
    std::vector<float> uploaded = device.uniform("view_proj_matrix");
    ASSERT_EQ(uploaded.size(), 16u);
    EXPECT_EQ(uploaded[1], 1.0f);  // row by row
    EXPECT_EQ(uploaded[4], 4.0f);

    EXPECT_EQ(effect->SetVector(effect->GetParameterByName(nullptr, "lightColor"), &colour), S_OK);
    // Inside a pass a setter only records the new value; CommitChanges sends it to the device.
    EXPECT_EQ(effect->CommitChanges(), S_OK);
    EXPECT_EQ(device.uniform("lightColor"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    endPass();

    // Values stay for the next pass and frame, also in another technique.
    device.uploads.clear();
    runPass("TLight", 1);
    EXPECT_EQ(device.uniform("lightColor"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(device.uniform("pos0"), (std::vector<float>{1, 2, 3}));
    endPass();
}

TEST_F(EffectTest, CommitUploadsOnlyChangedParameters) {
    D3DXHANDLE corona = effect->GetParameterByName(nullptr, "coronaExp");
    D3DXHANDLE colour = effect->GetParameterByName(nullptr, "lightColor");
    runPass("burstel");
    device.uploads.clear();

    // Right after BeginPass every value is already on the device, so nothing is pending.
    EXPECT_EQ(effect->CommitChanges(), S_OK);
    EXPECT_TRUE(device.uploads.empty());

    effect->SetFloat(corona, 0.5f);  // the value it already has
    effect->CommitChanges();
    // Setting a parameter to the value it already holds does not mark it changed.
    EXPECT_TRUE(device.uploads.empty());

    effect->SetFloat(corona, 0.75f);
    effect->SetFloat(corona, 0.8f);
    const float rgba[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    effect->SetFloatArray(colour, rgba, 4);
    effect->CommitChanges();
    // Two uploads, not three: both SetFloat calls on coronaExp end in one upload of the last
    // value, 0.8, and lightColor takes the other.
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uniform("coronaExp"), std::vector<float>{0.8f});

    device.uploads.clear();
    effect->SetFloat("unused", 3.0f);  // not in this pass's program
    effect->CommitChanges();
    // A parameter the bound program does not use causes no upload.
    EXPECT_TRUE(device.uploads.empty());
    endPass();
}

TEST_F(EffectTest, TexturesBindToTheSamplersStage) {
    LoaderFakeTexture texture(4, 4, 1);
    // Corona_Tex is the texture parameter; the Corona sampler itself has no parameter handle, as
    // the first test shows.
    D3DXHANDLE corona = effect->GetParameterByName(nullptr, "Corona_Tex");
    EXPECT_EQ(effect->SetTexture(corona, &texture), S_OK);
    // Setters check the parameter's type: a float setter fails on a texture, and SetTexture fails
    // on a float array.
    EXPECT_EQ(effect->SetFloat(corona, 1.0f), E_FAIL);
    EXPECT_EQ(effect->SetTexture(effect->GetParameterByName(nullptr, "pos0"), &texture), E_FAIL);

    runPass("burstel");
    // The texture goes to stage 0, the sampler uniform Corona is bound to that stage, and the pass
    // sets a linear mip filter there.
    EXPECT_EQ(device.textures[0], &texture);
    EXPECT_EQ(device.samplerBindings.at(device.program->uniforms.at("Corona")), 0u);
    EXPECT_EQ(device.samplerStates[0][D3DSAMP_MIPFILTER], DWORD{D3DTEXF_LINEAR});

    int before = device.textureCalls;
    effect->SetTexture(corona, &texture);
    effect->CommitChanges();
    EXPECT_EQ(device.textureCalls, before);  // unchanged: no rebind
    // Committing null unbinds stage 0, and setting the texture again binds it back.
    effect->SetTexture(corona, nullptr);
    effect->CommitChanges();
    EXPECT_EQ(device.textures[0], nullptr);
    effect->SetTexture(corona, &texture);
    effect->CommitChanges();
    EXPECT_EQ(device.textures[0], &texture);
    endPass();
    // After EndPass and End, stage 0 holds no texture.
    EXPECT_EQ(device.textures[0], nullptr);
}

TEST_F(EffectTest, EndRestoresTheStatesThePassesSet) {
    // Non-default values go on states that TLight's passes change, so putting them back can be
    // told apart from resetting to defaults.
    device.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
    device.renderStates[D3DRS_CULLMODE] = D3DCULL_CW;
    device.renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    device.renderStates[D3DRS_ALPHAREF] = 7;
    device.renderStates[D3DRS_DITHERENABLE] = 1;
    device.samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    // A snapshot of all render states, compared as a whole after End.
    auto before = device.renderStates;

    UINT passes = 0;
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("TLight")), S_OK);
    // Begin returns the pass count through its first argument; TLight has two passes.
    ASSERT_EQ(effect->Begin(&passes, 0), S_OK);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(effect->BeginPass(0), S_OK);
    EXPECT_EQ(device.renderStates[D3DRS_ZENABLE], D3DZB_FALSE);
    EXPECT_EQ(device.renderStates[D3DRS_ALPHAFUNC], DWORD{D3DCMP_GREATER});
    EXPECT_EQ(device.renderStates[D3DRS_ALPHAREF], 0u);
    EXPECT_EQ(device.samplerStates[0][D3DSAMP_ADDRESSU], DWORD{D3DTADDRESS_CLAMP});
    EXPECT_NE(device.program, nullptr);
    EXPECT_EQ(effect->BeginPass(1), E_FAIL);  // the first pass has not ended
    EXPECT_EQ(effect->EndPass(), S_OK);
    ASSERT_EQ(effect->BeginPass(1), S_OK);
    // Pass 1 sets the cull mode, which pass 0 left alone, and End must restore that too.
    EXPECT_EQ(device.renderStates[D3DRS_CULLMODE], DWORD{D3DCULL_CCW});
    EXPECT_EQ(effect->EndPass(), S_OK);
    EXPECT_EQ(effect->End(), S_OK);

    // With Begin flags 0, End returns every render state to the snapshot, restores the sampler
    // state and unbinds the program.
    EXPECT_EQ(device.renderStates, before);
    EXPECT_EQ(device.samplerStates[0][D3DSAMP_ADDRESSU], DWORD{D3DTADDRESS_WRAP});
    EXPECT_EQ(device.program, nullptr);
}

TEST_F(EffectTest, NonZeroBeginFlagsLeaveStatesSet) {
    // No SetTechnique call, so the current technique is used, which is burstel. Flags 1 keep End
    // from restoring, so the source blend that pass set stays.
    ASSERT_EQ(effect->Begin(nullptr, 1), S_OK);
    ASSERT_EQ(effect->BeginPass(0), S_OK);
    effect->EndPass();
    effect->End();
    EXPECT_EQ(device.renderStates[D3DRS_SRCBLEND], DWORD{D3DBLEND_ONE});
}

TEST_F(EffectTest, CallsOutOfOrderFail) {
    // Without Begin, BeginPass, CommitChanges and End all fail.
    EXPECT_EQ(effect->BeginPass(0), E_FAIL);
    EXPECT_EQ(effect->CommitChanges(), E_FAIL);
    EXPECT_EQ(effect->End(), E_FAIL);
    ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
    // Begin cannot be nested.
    EXPECT_EQ(effect->Begin(nullptr, 0), E_FAIL);
    EXPECT_EQ(effect->BeginPass(1), E_FAIL);  // "burstel" has one pass
    // End still succeeds after the failed BeginPass, since no pass was opened.
    EXPECT_EQ(effect->End(), S_OK);
}

TEST(EffectCreation, SyntaxErrorFailsWithReadableText) {
    LoaderFakeDevice device;
    // The effect pointer starts non-null, so the check below proves that a failed creation writes
    // null.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(&device);
    std::string text;
    EXPECT_EQ(createEffect(&device, "float x = ;\n", &effect, &text), E_FAIL);
    EXPECT_EQ(effect, nullptr);
    // The message names the effect line and the token that could not be read as a number.
    EXPECT_EQ(text, "effect line 1: ';' is not a number");
}

TEST(EffectCreation, ShaderErrorNamesTechniqueAndPass) {
    LoaderFakeDevice device;
    std::string source = kSampleEffect;
    // Inserts an #error line before the first main whose body starts with vec4 t, so compiling
    // that shader fails. The message then names the technique and pass that use it.
    source.replace(source.find("void main() {\n    vec4 t"), 4, "#error\nvoid");
    ID3DXEffect* effect = nullptr;
    std::string text;
    EXPECT_EQ(createEffect(&device, source, &effect, &text), E_FAIL);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(text, "technique 'burstel', pass 'burstel0': 0:1(1): error: #error in shader");
}

TEST(EffectCreation, MissingDataFails) {
    LoaderFakeDevice device;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Null data fails, yet an error buffer is still returned and must be released.
    EXPECT_EQ(D3DXCreateEffect(&device, nullptr, 0, nullptr, nullptr, 0, nullptr, &effect, &errors),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    errors->Release();
    // A null device also fails, and a null error-buffer pointer is accepted.
    EXPECT_EQ(D3DXCreateEffect(nullptr, "x", 1, nullptr, nullptr, 0, nullptr, &effect, nullptr),
              E_FAIL);
}

}  // namespace
}  // namespace kestravo
