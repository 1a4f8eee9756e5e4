// What a device keeps between calls, and the Set*/Get* calls that keep it: render, sampler and
// texture-stage states, transforms, the material, the bound textures, vertex stream, vertex
// format and shader program, the render target and depth surface, and whether a scene is open.
// The GL, CPU and recording devices derive from it, so that a state is kept in one
// place and the two agree on defaults, checks and what Get* returns.
//
// A device acts on changes in stateChanging, which runs before a Set* call puts a new value in
// place of a different one, and before EndScene closes the scene: the GL device sends its held
// draws there and marks what its next draw must set again. The object types are the device's own,
// so that it reads its bindings without casts.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_defaults.h"
#include "platform/system/ref_counted.h"

namespace kestravo {

// What a Set* call is about to change. The index says which render state, sampler, stage,
// transform or texture stage; it is 0 for the others.
enum class StateChange {
    RenderState,
    SamplerState,
    StageState,
    Transform,
    Material,
    Texture,
    VertexFormat,
    Stream,
    ShaderProgram,
    RenderTarget,
    DepthSurface,
    SceneEnd,
};

// GetSwapChain of a device that keeps its heads' swap chains in a list: the chain at index,
// with a reference for the caller; fails for an index past the list.
template <typename SwapChain>
HRESULT swapChainAt(const std::vector<SwapChain*>& chains, UINT index,
                    IDirect3DSwapChain9** swapChain) {
    if (swapChain == nullptr) {
        return E_FAIL;
    }
    *swapChain = nullptr;
    if (index >= chains.size()) {
        return E_FAIL;
    }
    chains[index]->AddRef();
    *swapChain = chains[index];
    return S_OK;
}

template <typename Surface, typename Texture, typename VertexBuffer, typename Program>
class DeviceState : public RefCounted<IDirect3DDevice9> {
  public:
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DXMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DXMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT SetShaderProgram(IShaderProgram* program) override;

    // --- current state, as the Get* calls give it
    DWORD renderState(D3DRENDERSTATETYPE state) const { return renderStates_[state]; }
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
        return samplerStates_[sampler][type];
    }
    DWORD textureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
        return stageStates_[stage][type];
    }
    Texture* texture(DWORD stage) const { return textures_[stage]; }
    Program* shaderProgram() const { return program_; }
    DWORD fvf() const { return fvf_; }
    bool inScene() const { return inScene_; }
    const D3DMATERIAL9& material() const { return material_; }

    // Shader uniforms are one to four floats or a 4x4 matrix.
    static bool isUniformSize(int floats) {
        return floats == 1 || floats == 2 || floats == 3 || floats == 4 || floats == 16;
    }

  protected:
    DeviceState() = default;
    ~DeviceState() override { releaseBindings(); }

    // False while the device cannot work (its display is gone): calls on targets and scenes
    // then fail.
    virtual bool ready() { return true; }
    // Runs before a Set* call replaces a value with a different one, and before EndScene.
    virtual void stateChanging(StateChange, DWORD) {}

    // Every state back to Direct3D's defaults (depth testing on when the device has a depth
    // surface of its own); the bound textures, stream and program are let go, the render
    // target and depth surface stay.
    void resetStates(bool hasDepthSurface);
    // Lets go of every bound object, render target and depth surface included.
    void releaseBindings();
    template <typename T>
    static void rebind(T*& slot, T* object);
    // Runs remakeHeads (which lets go of the heads with their automatic depth surface and makes
    // them again) with the program's own depth surface kept bound through it: a reset loses
    // nothing here, and an unbound depth surface would fail every later depth clear. False when
    // the heads could not be made again.
    template <typename RemakeHeads>
    bool remakeKeepingOwnDepth(Surface* autoDepth, RemakeHeads remakeHeads);

    RenderStates renderStates_{};
    std::array<SamplerStates, MAX_TEXTURE_STAGES> samplerStates_{};
    std::array<StageStates, MAX_TEXTURE_STAGES> stageStates_{};
    D3DXMATRIX world_{}, view_{}, projection_{};
    D3DMATERIAL9 material_;
    std::array<Texture*, MAX_TEXTURE_STAGES> textures_{};
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    DWORD fvf_ = 0;
    Program* program_ = nullptr;
    bool inScene_ = false;

  private:
    // Set*: puts a value in its slot, telling the device first when it differs; fails for a
    // null slot (a state the device does not have) or value.
    template <typename Value>
    HRESULT store(Value* slot, const Value* value, StateChange change, DWORD index);
    // Get*: a slot's value into out; fails for a null slot or out.
    template <typename Value>
    static HRESULT copyOut(const Value* slot, Value* out);
    // The slots of states; null for a state, sampler, stage or transform the device lacks.
    DWORD* renderSlot(D3DRENDERSTATETYPE state);
    template <typename Table>
    static DWORD* stageSlot(Table& table, DWORD stage, DWORD type);
    D3DXMATRIX* transformSlot(D3DTRANSFORMSTATETYPE state);
    // Binds an object in place of a different one, telling the device first.
    template <typename Object>
    void bind(Object*& slot, Object* object, StateChange change, DWORD index);
    // Get* of a target: a new reference to what is bound; fails when nothing is.
    HRESULT handOut(Surface* bound, IDirect3DSurface9** surface);
    // Render targets are surfaces made for rendering; depth surfaces have the depth format.
    static bool rendersInto(IDirect3DSurface9* surface);
    static bool holdsDepth(IDirect3DSurface9* surface);
};

// ---------------------------------------------------------------------------------------------

template <typename S, typename T, typename V, typename P>
template <typename RemakeHeads>
bool DeviceState<S, T, V, P>::remakeKeepingOwnDepth(S* autoDepth, RemakeHeads remakeHeads) {
    S* ownDepth = depthStencil_ != autoDepth ? depthStencil_ : nullptr;
    if (ownDepth != nullptr) {
        ownDepth->AddRef();
    }
    bool remade = remakeHeads();
    if (remade && ownDepth != nullptr) {
        rebind(depthStencil_, ownDepth);
    }
    safeRelease(ownDepth);
    return remade;
}

template <typename S, typename T, typename V, typename P>
template <typename O>
void DeviceState<S, T, V, P>::rebind(O*& slot, O* object) {
    if (object != nullptr) {
        object->AddRef();
    }
    if (slot != nullptr) {
        slot->Release();
    }
    slot = object;
}

template <typename S, typename T, typename V, typename P>
template <typename Object>
void DeviceState<S, T, V, P>::bind(Object*& slot, Object* object, StateChange change, DWORD index) {
    if (object != slot) {
        stateChanging(change, index);
        rebind(slot, object);
    }
}

template <typename S, typename T, typename V, typename P>
void DeviceState<S, T, V, P>::resetStates(bool hasDepthSurface) {
    renderStates_ = defaultRenderStates(hasDepthSurface);
    for (DWORD i = 0; i < MAX_TEXTURE_STAGES; ++i) {
        samplerStates_[i] = defaultSamplerStates();
        stageStates_[i] = defaultStageStates(i);
        safeRelease(textures_[i]);
    }
    world_ = view_ = projection_ = identityMatrix();
    material_ = D3DMATERIAL9{};
    safeRelease(stream_);
    safeRelease(program_);
    streamOffset_ = streamStride_ = 0;
    fvf_ = 0;
    inScene_ = false;
}

template <typename S, typename T, typename V, typename P>
void DeviceState<S, T, V, P>::releaseBindings() {
    for (auto& texture : textures_) {
        safeRelease(texture);
    }
    safeRelease(renderTarget_);
    safeRelease(depthStencil_);
    safeRelease(stream_);
    safeRelease(program_);
}

template <typename S, typename T, typename V, typename P>
bool DeviceState<S, T, V, P>::rendersInto(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    return SUCCEEDED(surface->GetDesc(&desc)) && (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
}

template <typename S, typename T, typename V, typename P>
bool DeviceState<S, T, V, P>::holdsDepth(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    return SUCCEEDED(surface->GetDesc(&desc)) && desc.Format == D3DFMT_D16;
}

// --- targets and scenes

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::handOut(S* bound, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    if (bound == nullptr || !ready()) {
        return E_FAIL;
    }
    bound->AddRef();
    *surface = bound;
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    return handOut(index == 0 ? renderTarget_ : nullptr, surface);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    auto* target = static_cast<S*>(surface);
    if (index != 0 || target == nullptr || !rendersInto(target) || !ready()) {
        return E_FAIL;
    }
    bind(renderTarget_, target, StateChange::RenderTarget, 0);
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    return handOut(depthStencil_, surface);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    auto* depth = static_cast<S*>(surface);
    if ((depth != nullptr && !holdsDepth(depth)) || !ready()) {
        return E_FAIL;
    }
    bind(depthStencil_, depth, StateChange::DepthSurface, 0);
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::BeginScene() {
    if (inScene_ || !ready()) {
        return E_FAIL;
    }
    inScene_ = true;
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::EndScene() {
    if (!inScene_) {
        return E_FAIL;
    }
    stateChanging(StateChange::SceneEnd, 0);
    inScene_ = false;
    return ready() ? S_OK : E_FAIL;
}

// --- states

template <typename S, typename T, typename V, typename P>
template <typename Value>
HRESULT DeviceState<S, T, V, P>::store(Value* slot, const Value* value, StateChange change,
                                       DWORD index) {
    if (slot == nullptr || value == nullptr) {
        return E_FAIL;
    }
    // Compared bit for bit: a zero of the other sign makes a different matrix.
    if (std::memcmp(slot, value, sizeof *slot) != 0) {
        stateChanging(change, index);
        *slot = *value;
    }
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
template <typename Value>
HRESULT DeviceState<S, T, V, P>::copyOut(const Value* slot, Value* out) {
    if (slot == nullptr || out == nullptr) {
        return E_FAIL;
    }
    *out = *slot;
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
DWORD* DeviceState<S, T, V, P>::renderSlot(D3DRENDERSTATETYPE state) {
    return state < D3DRS_COUNT ? &renderStates_[state] : nullptr;
}

template <typename S, typename T, typename V, typename P>
template <typename Table>
DWORD* DeviceState<S, T, V, P>::stageSlot(Table& table, DWORD stage, DWORD type) {
    return stage < table.size() && type < table[stage].size() ? &table[stage][type] : nullptr;
}

template <typename S, typename T, typename V, typename P>
D3DXMATRIX* DeviceState<S, T, V, P>::transformSlot(D3DTRANSFORMSTATETYPE state) {
    return state == D3DTS_WORLD        ? &world_
           : state == D3DTS_VIEW       ? &view_
           : state == D3DTS_PROJECTION ? &projection_
                                       : nullptr;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return store(renderSlot(state), &value, StateChange::RenderState, state);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return copyOut(renderSlot(state), value);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type,
                                                 DWORD value) {
    return store(stageSlot(samplerStates_, sampler, type), &value, StateChange::SamplerState,
                 sampler);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type,
                                                 DWORD* value) {
    return copyOut(stageSlot(samplerStates_, sampler, type), value);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                      DWORD value) {
    return store(stageSlot(stageStates_, stage, type), &value, StateChange::StageState, stage);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                      DWORD* value) {
    return copyOut(stageSlot(stageStates_, stage, type), value);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetTransform(D3DTRANSFORMSTATETYPE state,
                                              const D3DXMATRIX* matrix) {
    return store(transformSlot(state), matrix, StateChange::Transform, state);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::GetTransform(D3DTRANSFORMSTATETYPE state, D3DXMATRIX* matrix) {
    return copyOut(transformSlot(state), matrix);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetMaterial(const D3DMATERIAL9* material) {
    return store(&material_, material, StateChange::Material, 0);
}

// --- bindings

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
    if (stage >= MAX_TEXTURE_STAGES) {
        return E_FAIL;
    }
    bind(textures_[stage], static_cast<T*>(texture), StateChange::Texture, stage);
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetFVF(DWORD fvf) {
    return store(&fvf_, &fvf, StateChange::VertexFormat, 0);
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer,
                                                 UINT offset, UINT stride) {
    if (stream != 0) {
        return E_FAIL;
    }
    auto* bound = static_cast<V*>(buffer);
    if (bound != stream_ || offset != streamOffset_ || stride != streamStride_) {
        stateChanging(StateChange::Stream, 0);
        rebind(stream_, bound);
        streamOffset_ = offset;
        streamStride_ = stride;
    }
    return S_OK;
}

template <typename S, typename T, typename V, typename P>
HRESULT DeviceState<S, T, V, P>::SetShaderProgram(IShaderProgram* program) {
    bind(program_, static_cast<P*>(program), StateChange::ShaderProgram, 0);
    return S_OK;
}

}  // namespace kestravo
