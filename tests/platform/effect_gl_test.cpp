// Effects on the OpenGL device: their GLSL is really compiled and linked.
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx/d3dx_effect.h"
#include "platform/system/embedded_resources.h"
#include "tests/platform/gl_test_support.h"
#include "tests/platform/sample_effect.h"

namespace kestravo {
namespace {

class EffectOnGl : public testing::HeadlessDeviceTest {
  protected:
    // Builds an effect from the text only to learn whether it compiles; the effect and any error
    // buffer are released before returning, and the buffer's text, when the device gave one, is
    // copied into errorText first so it outlives the release.
    HRESULT create(const std::string& text, std::string* errorText) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr,
                                      nullptr, 0, nullptr, &effect, &errors);
        if (errors != nullptr) {
            *errorText = static_cast<const char*>(errors->GetBufferPointer());
        }
        safeRelease(errors);
        safeRelease(effect);
        return hr;
    }

    // Returns the sample effect with the first occurrence of from swapped for to; the EXPECT_NE
    // marks the test failed when the sample no longer holds that fragment.
    static std::string sampleWith(const std::string& from, const std::string& to) {
        std::string text = testing::kSampleEffect;
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    }
};

TEST_F(EffectOnGl, SampleEffectCompilesAndRuns) {
    ID3DXEffect* effect = nullptr;
    std::string text = testing::kSampleEffect;
    ASSERT_EQ(D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr,
                               nullptr, 0, nullptr, &effect, nullptr),
              S_OK);
    // Drives one full pass in the order the effect needs: a parameter set, then Begin, BeginPass,
    // CommitChanges to upload the value, EndPass and End.
    EXPECT_EQ(effect->SetFloat(effect->GetParameterByName(nullptr, "coronaExp"), 1.0f), S_OK);
    EXPECT_EQ(effect->Begin(nullptr, 0), S_OK);
    EXPECT_EQ(effect->BeginPass(0), S_OK);
    EXPECT_EQ(effect->CommitChanges(), S_OK);
    EXPECT_EQ(effect->EndPass(), S_OK);
    EXPECT_EQ(effect->End(), S_OK);
    effect->Release();
}

TEST_F(EffectOnGl, GlslErrorsFailWithTheCompilersText) {
    // The first text drops a semicolon so GLSL compilation fails; the second declares helper and
    // calls it without ever defining it, so only linking fails.
    const std::string broken[] = {
        sampleWith("uv = inTexCoord0;", "uv = inTexCoord0"),  // does not compile
        sampleWith("in vec2 uv;\nvoid main() {",
                   "in vec2 uv;\nvoid helper();\nvoid main() {\n    helper();"),  // does not link
    };
    for (const std::string& text : broken) {
        std::string errors;
        EXPECT_EQ(create(text, &errors), E_FAIL);
        // rfind starting at position 0 returning 0 means the message begins with the technique and
        // pass prefix.
        EXPECT_EQ(errors.rfind("technique 'burstel', pass 'burstel0': ", 0), 0u) << errors;
        // The prefix is 38 characters, so more than 40 demands some compiler text after it.
        EXPECT_GT(errors.size(), 40u) << errors;
    }
}

// Every effect the program carries compiles and links on the GL device.
TEST_F(EffectOnGl, EveryEffectOfTheProgramCompiles) {
    for (const EmbeddedResource& resource : embeddedResources()) {
        // Only resources typed OBJ are read as effect text; every other resource is skipped.
        if (std::string(resource.type) != "OBJ") {
            continue;
        }
        SCOPED_TRACE(resource.name);
        std::string errors;
        EXPECT_EQ(create(std::string(reinterpret_cast<const char*>(resource.data), resource.size),
                         &errors),
                  S_OK)
            << errors;
    }
}

}  // namespace
}  // namespace kestravo
