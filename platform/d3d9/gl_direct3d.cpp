// The Direct3D object on OpenGL: the display's adapters, their modes and caps, and devices.
#include <algorithm>
#include <memory>

#include "platform/d3d9/adapter_modes_direct3d.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_device.h"
#include "platform/d3d9/present_parameters.h"
#include "platform/d3d9/recording_device.h"

namespace kestravo {

namespace {

// Lists adapters and modes as AdapterModesDirect3D does, and renders through the GL context.
class GlDirect3D : public AdapterModesDirect3D {
  public:
    explicit GlDirect3D(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        std::vector<AdapterInfo> adapters = currentAdapters();
        if (caps == nullptr || adapter >= adapters.size() ||
            (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) {
            return E_FAIL;
        }
        if (const D3DCAPS9* overridden = overriddenCaps(type)) {
            *caps = *overridden;
            return S_OK;
        }
        // Both device types run on the same GL renderer. GLSL covers what shader model 2
        // programs need; every monitor belongs to adapter 0's group.
        D3DCAPS9 real;
        real.DeviceType = type;
        real.AdapterOrdinal = adapter;
        real.MaxTextureWidth = real.MaxTextureHeight = GlDevice::maxSurfaceSize(*context_);
        real.VertexShaderVersion = D3DVS_VERSION(2, 0);
        real.PixelShaderVersion = D3DPS_VERSION(2, 0);
        real.MasterAdapterOrdinal = 0;
        real.AdapterOrdinalInGroup = adapter;
        real.NumberOfAdaptersInGroup = adapter == 0 ? UINT(adapters.size()) : 0;
        *caps = real;
        return S_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        if (device == nullptr) {
            return E_FAIL;
        }
        *device = nullptr;
        std::vector<AdapterInfo> adapters = currentAdapters();
        if (parameters == nullptr || adapter >= adapters.size() ||
            (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) || !context_->usable()) {
            return E_FAIL;
        }
        // An adapter-group device drives every head of the group from its master adapter,
        // one parameter block per head.
        std::size_t headCount = 1;
        if (behaviourFlags & D3DCREATE_ADAPTERGROUP_DEVICE) {
            if (adapter != 0) {
                return E_FAIL;
            }
            headCount = adapters.size();
        }
        std::vector<D3DPRESENT_PARAMETERS> heads(parameters, parameters + headCount);
        if (!settlePresentParameters(heads, focusWindow, adapters, adapter,
                                     GlDevice::maxSurfaceSize(*context_))) {
            return E_FAIL;
        }
        GlDevice* made = GlDevice::create(context_, heads, adapter);
        if (made == nullptr) {
            return E_FAIL;
        }
        std::copy(heads.begin(), heads.end(), parameters);
        *device = made;
        return S_OK;
    }

  private:
    std::shared_ptr<GlContext> context_;
};

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    if (recordingDevicesInUse()) {
        return new RecordingDirect3D(currentAdapters());
    }
    std::shared_ptr<GlContext> context = GlContext::forCurrentDisplay();
    if (context == nullptr) {
        return nullptr;
    }
    return new GlDirect3D(std::move(context));
}

}  // namespace kestravo
