// A device for tests of the library's effect and texture code: it keeps the states, bound
// textures and shader uniforms it is given, and textures in memory; every other call does
// nothing. Shader programs "compile" unless a source contains "#error"; their uniforms are the
// names declared with `uniform TYPE NAME`.
#pragma once

#include <array>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/system/ref_counted.h"
#include "tests/support/null_device.h"

namespace kestravo::testing {

// Stands in for a linked program: the constructor scans the vertex source, then the fragment
// source, for uniform declarations and numbers the names 0, 1, 2 in the order first seen. emplace
// leaves a repeated name at its first number, so declarations a, b, a, c give a 0, b 1, c 2.
class LoaderFakeProgram final : public RefCounted<IShaderProgram> {
  public:
    LoaderFakeProgram(const std::string& vertex, const std::string& fragment) {
        // Captures the third word of a uniform declaration; for uniform vec4 tint[2] the name is
        // tint, since the word stops at the bracket.
        static const std::regex declaration(R"(uniform\s+\w+\s+(\w+))");
        for (const std::string* source : {&vertex, &fragment}) {
            for (std::sregex_iterator it(source->begin(), source->end(), declaration), end;
                 it != end; ++it) {
                uniforms.emplace((*it)[1].str(), static_cast<int>(uniforms.size()));
            }
        }
    }
    int GetUniformLocation(const char* name) override {
        auto found = uniforms.find(name);
        // A name never declared gives -1.
        return found == uniforms.end() ? -1 : found->second;
    }
    std::map<std::string, int> uniforms;
};

// A texture held as one D3DCOLOR vector per level; it has no surfaces and hands out no device.
class LoaderFakeTexture final : public RefCounted<IDirect3DTexture9> {
  public:
    // levels 0 means the full chain down to 1 x 1: 8 x 8 gives 8, 4, 2 and 1, four levels, and 4 x
    // 1 gives 4 x 1, 2 x 1, 1 x 1. A nonzero count stops earlier but never goes past 1 x 1, and
    // each side halves until it reaches 1 and then stays there.
    LoaderFakeTexture(UINT width, UINT height, UINT levels) {
        UINT w = width, h = height;
        for (UINT level = 0; levels == 0 || level < levels; ++level) {
            sizes.push_back({w, h});
            // Every level starts with all texels zero.
            pixels.emplace_back(static_cast<std::size_t>(w) * h, 0u);
            if (w == 1 && h == 1) {
                break;
            }
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_FAIL; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(sizes.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= sizes.size()) {
            return E_FAIL;
        }
        desc->Format = D3DFMT_A8R8G8B8;
        desc->Width = sizes[level][0];
        desc->Height = sizes[level][1];
        return S_OK;
    }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return E_FAIL; }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
        if (level >= sizes.size()) {
            return E_FAIL;
        }
        // Pitch is in bytes, four per texel; pBits points straight into the stored level, so
        // writes through the lock land in pixels with no copy at unlock.
        locked->Pitch = static_cast<int>(sizes[level][0] * 4);
        locked->pBits = pixels[level].data();
        return S_OK;
    }
    HRESULT UnlockRect(UINT level) override {
        // Counts every unlock, even one for a level that does not exist.
        ++unlocks;
        return level < sizes.size() ? S_OK : E_FAIL;
    }
    D3DCOLOR at(UINT level, UINT x, UINT y) const { return pixels[level][y * sizes[level][0] + x]; }

    std::vector<std::array<UINT, 2>> sizes;
    std::vector<std::vector<D3DCOLOR>> pixels;
    int unlocks = 0;
};

// One SetShaderFloats call as recorded: the location and a copy of count floats.
struct UniformUpload {
    int location;
    std::vector<float> values;
};

class LoaderFakeDevice final : public RefCounted<NullDevice> {
  public:
    // States start at zero and no texture is bound, so a read before any set returns 0 or null.
    LoaderFakeDevice() {
        renderStates.fill(0);
        for (auto& stage : samplerStates) {
            stage.fill(0);
        }
        textures.fill(nullptr);
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                          IDirect3DTexture9** texture, void*) override {
        // Fails when failTextures is set, for a zero side, or for any format but A8R8G8B8.
        if (failTextures || width == 0 || height == 0 || format != D3DFMT_A8R8G8B8) {
            return E_FAIL;
        }
        auto* created = new LoaderFakeTexture(width, height, levels);
        // Every texture made is also listed in createdTextures, so its pixels can be inspected
        // after the code under test fills it.
        createdTextures.push_back(created);
        *texture = created;
        return S_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        // at() throws std::out_of_range for a state at or past D3DRS_COUNT; the sampler and stage
        // indexes below are checked the same way.
        renderStates.at(state) = value;
        // Counts every call, repeated values included.
        ++renderStateCalls;
        return S_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        *value = renderStates.at(state);
        return S_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        samplerStates.at(sampler).at(type) = value;
        return S_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        *value = samplerStates.at(sampler).at(type);
        return S_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override {
        textures.at(stage) = texture;
        ++textureCalls;
        return S_OK;
    }

    HRESULT CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                IShaderProgram** program, std::string* errors) override {
        // A program fails only when either source contains #error; then a fixed compiler-style
        // message is given and nothing is created or counted.
        std::string vertex = vertexSource, fragment = fragmentSource;
        if (vertex.find("#error") != std::string::npos ||
            fragment.find("#error") != std::string::npos) {
            *errors = "0:1(1): error: #error in shader";
            return E_FAIL;
        }
        ++programsCreated;
        *program = new LoaderFakeProgram(vertex, fragment);
        return S_OK;
    }
    HRESULT SetShaderProgram(IShaderProgram* value) override {
        // The static_cast takes for granted that the program came from CreateShaderProgram above.
        program = static_cast<LoaderFakeProgram*>(value);
        return S_OK;
    }
    HRESULT SetShaderFloats(int location, const float* values, int count) override {
        // Uploads are appended, never merged, so the whole history stays in call order.
        uploads.push_back({location, std::vector<float>(values, values + count)});
        return S_OK;
    }
    HRESULT SetShaderSampler(int location, DWORD stage) override {
        // A later binding of the same location replaces the earlier stage.
        samplerBindings[location] = stage;
        return S_OK;
    }

    // The last values uploaded to a uniform of the current program, by name.
    std::vector<float> uniform(const std::string& name) const {
        // Maps the name through the current program, and at() throws for a name that program does
        // not declare; the search then runs from the newest upload back, and an empty vector means
        // nothing was uploaded to that location.
        int location = program != nullptr ? program->uniforms.at(name) : -1;
        for (auto it = uploads.rbegin(); it != uploads.rend(); ++it) {
            if (it->location == location) {
                return it->values;
            }
        }
        return {};
    }

    std::array<DWORD, D3DRS_COUNT> renderStates;
    std::array<std::array<DWORD, D3DSAMP_COUNT>, MAX_TEXTURE_STAGES> samplerStates;
    std::array<IDirect3DTexture9*, MAX_TEXTURE_STAGES> textures;
    LoaderFakeProgram* program = nullptr;
    std::vector<UniformUpload> uploads;
    std::map<int, DWORD> samplerBindings;
    std::vector<LoaderFakeTexture*> createdTextures;
    int renderStateCalls = 0;
    int textureCalls = 0;
    int programsCreated = 0;
    // Set true to make every later CreateTexture fail.
    bool failTextures = false;
};

}  // namespace kestravo::testing
