// A Direct3D object and device for the host's tests: adapters and caps are set by the test,
// every device call is logged as a line of text, and failures can be injected by call name.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/recording_device.h"
#include "tests/support/null_device.h"

namespace kestravo::testing {

// Holds the call log and the failure table shared by a FakeDirect3D and every FakeDevice it
// creates. The device gets the address of FakeDirect3D::log, so tests read fake->log whichever
// device made the calls.
struct FakeLog {
    std::vector<std::string> calls;
    std::set<std::string> failing;  // names of calls that fail
    // One-shot failures counted per call name. For example, {"Present", 2} makes the next two
    // Present checks fail; after that Present fails only if it is also in `failing`.
    std::map<std::string, int> failOnce;
    // The one-shot counter is checked and used up before the permanent set. In FakeDevice only
    // CreateTexture, CreateDepthStencilSurface, GetRenderTarget, Clear, BeginScene and Present ask
    // this, so naming any other call here has no effect.
    bool fails(const std::string& name) {
        auto once = failOnce.find(name);
        if (once != failOnce.end() && once->second > 0) {
            --once->second;
            return true;
        }
        return failing.count(name) != 0;
    }
    void add(std::string line) { calls.push_back(std::move(line)); }
    // Counts the logged lines that begin with prefix (rfind at position 0 is a prefix test).
    // count("Clear") matches "Clear 3", and count("Set") would match every SetRenderTarget,
    // SetTexture and other Set line.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : calls) {
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

// A surface that carries only a name and a size. refs follows AddRef and Release, but Release
// never deletes: the surface lives as long as whatever holds it, which is a FakeDevice vector or a
// FakeTexture member.
class FakeSurface : public IDirect3DSurface9 {
  public:
    FakeSurface(std::string name, UINT width, UINT height) : name(std::move(name)) {
        // Only Width and Height are written here, and GetDesc copies the whole desc out.
        desc.Width = width;
        desc.Height = height;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_FAIL; }
    HRESULT GetDesc(D3DSURFACE_DESC* out) override {
        *out = desc;
        return S_OK;
    }
    std::string name;
    D3DSURFACE_DESC desc;
    int refs = 1;
};

// A one-level texture whose single surface is an embedded FakeSurface. The name parameter is
// copied rather than moved into both fields, so the surface logs under the texture's own name when
// it is bound as a render target.
class FakeTexture : public IDirect3DTexture9 {
  public:
    FakeTexture(std::string name, UINT width, UINT height)
        : name(name), surface(name, width, height) {}
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_FAIL; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC* out) override { return surface.GetDesc(out); }
    // Ignores the level and always hands out the same embedded surface. It adds a reference first,
    // so the caller's Release leaves the count where it was.
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9** out) override {
        surface.AddRef();
        *out = &surface;
        return S_OK;
    }
    // Locking always fails, so no test can write texels through this texture.
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override { return E_FAIL; }
    HRESULT UnlockRect(UINT) override { return E_FAIL; }
    std::string name;
    FakeSurface surface;
    int refs = 1;
};

// A chain that does not own its back buffer. It points into FakeDevice::headBuffers, and
// GetBackBuffer ignores the buffer index and type.
class FakeSwapChain : public IDirect3DSwapChain9 {
  public:
    explicit FakeSwapChain(FakeSurface* backBuffer) : backBuffer(backBuffer) {}
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) override {
        backBuffer->AddRef();
        *out = backBuffer;
        return S_OK;
    }
    FakeSurface* backBuffer;
    int refs = 1;
};

// Names a surface in the log: the texture's name for render targets.
inline std::string nameOf(IDirect3DSurface9* surface) {
    // Precondition: every non-null surface passed here was made by these fakes, either a
    // FakeSurface or a FakeTexture's embedded one, because the cast is unchecked.
    return surface == nullptr ? "null" : static_cast<FakeSurface*>(surface)->name;
}
inline std::string nameOf(IDirect3DTexture9* texture) {
    return texture == nullptr ? "null" : static_cast<FakeTexture*>(texture)->name;
}

// Logs the calls the host makes for its targets and passes; the others do nothing.
class FakeDevice : public NullDevice {
  public:
    // params[0] becomes the implicit chain's backBuffer. Each later entry i gets a surface "head"
    // + i and its own swap chain. With two entries there is backBuffer, head1 and swapChains[0],
    // which GetSwapChain(1) returns. params must not be empty. this->params is used because the
    // parameter has already been moved from.
    FakeDevice(FakeLog* log, std::vector<D3DPRESENT_PARAMETERS> params)
        : log(log), params(std::move(params)) {
        backBuffer = std::make_unique<FakeSurface>("backBuffer", this->params[0].BackBufferWidth,
                                                   this->params[0].BackBufferHeight);
        for (std::size_t i = 1; i < this->params.size(); ++i) {
            headBuffers.push_back(std::make_unique<FakeSurface>("head" + std::to_string(i),
                                                                this->params[i].BackBufferWidth,
                                                                this->params[i].BackBufferHeight));
            swapChains.push_back(std::make_unique<FakeSwapChain>(headBuffers.back().get()));
        }
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // Logged so that tests can count how often the device was released.
        log->add("Release device");
        return --refs;
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT, DWORD, D3DFORMAT, D3DPOOL,
                          IDirect3DTexture9** out, void*) override {
        log->add("CreateTexture " + std::to_string(width) + "x" + std::to_string(height));
        if (log->fails("CreateTexture")) {
            return E_FAIL;
        }
        // Textures are named in creation order: glow, smoke, light, scratch, and "texture" for the
        // fifth and every later one. A failed creation is not stored, so it does not use up a
        // name.
        static const char* names[] = {"glow", "smoke", "light", "scratch"};
        std::string name = textures.size() < 4 ? names[textures.size()] : "texture";
        textures.push_back(std::make_unique<FakeTexture>(name, width, height));
        *out = textures.back().get();
        return S_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT, D3DMULTISAMPLE_TYPE,
                                      DWORD, BOOL, IDirect3DSurface9** out, void*) override {
        log->add("CreateDepthStencilSurface " + std::to_string(width) + "x" +
                 std::to_string(height));
        if (log->fails("CreateDepthStencilSurface")) {
            return E_FAIL;
        }
        // The first depth surface made is "mainDepth" and every later one is "targetDepth".
        depths.push_back(std::make_unique<FakeSurface>(depths.empty() ? "mainDepth" : "targetDepth",
                                                       width, height));
        *out = depths.back().get();
        return S_OK;
    }
    // Ignores the target index and always returns backBuffer with a reference added. On an
    // injected failure it writes null so the caller has nothing to release.
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9** out) override {
        log->add("GetRenderTarget");
        if (log->fails("GetRenderTarget")) {
            *out = nullptr;
            return E_FAIL;
        }
        backBuffer->AddRef();
        *out = backBuffer.get();
        return S_OK;
    }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9* surface) override {
        log->add("SetRenderTarget " + nameOf(surface));
        return S_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        log->add("SetDepthStencilSurface " + nameOf(surface));
        return S_OK;
    }
    HRESULT Clear(DWORD, const RECT*, DWORD flags, D3DCOLOR, float, DWORD) override {
        // The flags are logged as a decimal number, so a colour-plus-depth clear shows as one
        // integer.
        log->add("Clear " + std::to_string(flags));
        return log->fails("Clear") ? E_FAIL : S_OK;
    }
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT*, D3DCOLOR colour) override {
        char text[16];
        // The colour is written as eight upper-case hex digits, so opaque black 0xFF000000 logs as
        // "FF000000".
        std::snprintf(text, sizeof(text), "%08X", colour);
        log->add("ColorFill " + nameOf(surface) + " " + text);
        return S_OK;
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT*, IDirect3DSurface9* dest,
                        const RECT*, D3DTEXTUREFILTERTYPE) override {
        log->add("StretchRect " + nameOf(source) + " " + nameOf(dest));
        return S_OK;
    }
    HRESULT BeginScene() override {
        log->add("BeginScene");
        return log->fails("BeginScene") ? E_FAIL : S_OK;
    }
    HRESULT EndScene() override {
        log->add("EndScene");
        return S_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
        log->add("Present");
        return log->fails("Present") ? E_FAIL : S_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        // Only the new back buffer width is logged, or 0 for null parameters. No buffer is resized
        // or recreated.
        log->add("Reset " +
                 std::to_string(parameters == nullptr ? 0 : parameters->BackBufferWidth));
        return S_OK;
    }
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** out) override {
        log->add("GetSwapChain " + std::to_string(index));
        // Index 0 is the implicit chain, which is not kept in swapChains, so it fails here. Index
        // i maps to swapChains[i-1]; with three params the valid indices are 1 and 2.
        if (index == 0 || index > swapChains.size()) {
            *out = nullptr;
            return E_FAIL;
        }
        swapChains[index - 1]->AddRef();
        *out = swapChains[index - 1].get();
        return S_OK;
    }
    // Counts the implicit chain too, so this is one more than swapChains.size().
    UINT GetNumberOfSwapChains() override { return static_cast<UINT>(params.size()); }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        log->add("SetRenderState " + std::to_string(state) + " " + std::to_string(value));
        // The last value set is remembered for GetRenderState. operator[] there inserts and
        // returns 0 for a state that was never set.
        renderStates[state] = value;
        return S_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        *value = renderStates[state];
        return S_OK;
    }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE type, DWORD value) override {
        log->add("SetSamplerState " + std::to_string(type) + " " + std::to_string(value));
        return S_OK;
    }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        log->add("SetTextureStageState " + std::to_string(type) + " " + std::to_string(value));
        return S_OK;
    }
    HRESULT SetTexture(DWORD, IDirect3DTexture9* texture) override {
        log->add("SetTexture " + nameOf(texture));
        return S_OK;
    }
    // The stride is logged but not used for indexing. The offsets assume seven four-byte fields
    // per vertex: v[0] and v[1] are vertex 0's x and y, v[7] is vertex 1's x, and v[15] is vertex
    // 2's y. data must hold at least three such vertices.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT count, const void* data, UINT stride) override {
        const float* v = static_cast<const float*>(data);
        char text[96];
        // left, top, right, bottom of a quad drawn as a fan
        std::snprintf(text, sizeof(text), "DrawPrimitiveUP %u %u %g %g %g %g", count, stride, v[0],
                      v[1], v[7 + 0], v[14 + 1]);
        log->add(text);
        return S_OK;
    }

    FakeLog* log;
    std::vector<D3DPRESENT_PARAMETERS> params;
    std::unique_ptr<FakeSurface> backBuffer;
    std::vector<std::unique_ptr<FakeSurface>> headBuffers;
    std::vector<std::unique_ptr<FakeSwapChain>> swapChains;
    std::vector<std::unique_ptr<FakeTexture>> textures;
    std::vector<std::unique_ptr<FakeSurface>> depths;
    std::map<int, DWORD> renderStates;
    int refs = 1;
};

// One record per CreateDevice call, including failed attempts. params copies as many
// present-parameter entries as the device has heads.
struct DeviceRequest {
    D3DDEVTYPE type;
    DWORD flags;
    HWND focus;
    std::vector<D3DPRESENT_PARAMETERS> params;
};

// The Direct3D object: adapters and caps from the test; every CreateDevice is remembered.
class FakeDirect3D : public IDirect3D9 {
  public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // One adapter per entry in modes. By default that is a single 1280x1024 adapter.
    UINT GetAdapterCount() override { return static_cast<UINT>(modes.size()); }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        // An adapter outside modes, or one listed in failingModes, reports no display mode.
        if (adapter >= modes.size() || failingModes.count(adapter) != 0) {
            return E_FAIL;
        }
        *mode = modes[adapter];
        return S_OK;
    }
    // Mode enumeration reports no modes at all.
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return E_FAIL; }
    // The adapter is ignored. Clearing halCaps or refCaps makes that device type fail; every other
    // type always gets caps, with DeviceType set to the type that was asked for.
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9* out) override {
        if ((type == D3DDEVTYPE_HAL && !halCaps) || (type == D3DDEVTYPE_REF && !refCaps)) {
            return E_FAIL;
        }
        *out = caps;
        out->DeviceType = type;
        return S_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE type, HWND focus, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override {
        // For an adapter-group device the caller's parameters are read as an array of
        // NumberOfAdaptersInGroup entries, otherwise as one entry. With a group of 2, entries 0
        // and 1 are copied and the FakeDevice gets backBuffer plus head1.
        std::size_t heads =
            (flags & D3DCREATE_ADAPTERGROUP_DEVICE) != 0 ? caps.NumberOfAdaptersInGroup : 1;
        requests.push_back({type, flags, focus,
                            std::vector<D3DPRESENT_PARAMETERS>(parameters, parameters + heads)});
        // The request is stored before this check, so failingAttempts counts attempts. With 2, the
        // first two calls fail and the third succeeds.
        if (static_cast<int>(requests.size()) <= failingAttempts) {
            *out = nullptr;
            return E_FAIL;
        }
        if (recordingDevice) {
            // Owned by the host, which releases it at shutdown.
            recorded = new RecordingDevice(requests.back().params);
            *out = recorded;
            return S_OK;
        }
        // A new FakeDevice replaces and destroys any earlier one, while the log stays with this
        // object across devices.
        device = std::make_unique<FakeDevice>(&log, requests.back().params);
        *out = device.get();
        return S_OK;
    }

    std::vector<D3DDISPLAYMODE> modes{{1280, 1024, 60, D3DFMT_X8R8G8B8}};
    std::set<UINT> failingModes;
    D3DCAPS9 caps = goodCaps();
    bool halCaps = true;
    bool refCaps = true;
    int failingAttempts = 0;
    // Hosts that draw the whole show get a recording device (textures, effects and meshes
    // load on it) instead of the logging one.
    bool recordingDevice = false;
    RecordingDevice* recorded = nullptr;
    std::vector<DeviceRequest> requests;
    std::unique_ptr<FakeDevice> device;
    FakeLog log;
    int refs = 1;

    // Caps allowing 4096-texel textures, pixel shader 1.4 and vertex shader 1.1, with a
    // single-adapter group. Multi-head tests raise NumberOfAdaptersInGroup.
    static D3DCAPS9 goodCaps() {
        D3DCAPS9 c;
        c.MaxTextureWidth = 4096;
        c.MaxTextureHeight = 4096;
        c.PixelShaderVersion = D3DPS_VERSION(1, 4);
        c.VertexShaderVersion = D3DVS_VERSION(1, 1);
        c.NumberOfAdaptersInGroup = 1;
        return c;
    }
};

}  // namespace kestravo::testing
