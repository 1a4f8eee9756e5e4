// The Direct3D object on OpenGL: the display's adapters, their modes and caps, and devices.
#include <algorithm>
#include <memory>

#include "platform/cpu/cpu_direct3d.h"
#include "platform/d3d9/adapter_modes_direct3d.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_device.h"
#include "platform/d3d9/present_parameters.h"
#include "platform/d3d9/recording_device.h"
#include "platform/d3d9/renderer_choice.h"

namespace kestravo {

namespace {

// Lists adapters and modes as AdapterModesDirect3D does, and renders through the GL context.
class GlDirect3D : public AdapterModesDirect3D {
  public:
    // Every device this object creates is given this same context.
    explicit GlDirect3D(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}

    // The caps are worked out from the adapter, the device type and the context's largest surface
    // size.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        // Both device types run on the same GL renderer.
        return rendererCaps(adapter, type, GlDevice::maxSurfaceSize(*context_), caps);
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        // A null output pointer fails before anything else; otherwise it is cleared, so any
        // failure returns null.
        if (device == nullptr) {
            return E_FAIL;
        }
        *device = nullptr;
        std::vector<D3DPRESENT_PARAMETERS> heads;
        // settledHeads turns the caller's parameters into one settled block per head, bounded by
        // the largest surface size, and fails when they cannot be met.
        if (!context_->usable() ||
            !settledHeads(adapter, type, focusWindow, behaviourFlags, parameters,
                          GlDevice::maxSurfaceSize(*context_), &heads)) {
            return E_FAIL;
        }
        // D3DCREATE_ADAPTERGROUP_DEVICE makes one device cover every head from this adapter on.
        GlDevice* made = GlDevice::create(context_, heads, adapter,
                                          (behaviourFlags & D3DCREATE_ADAPTERGROUP_DEVICE) != 0);
        if (made == nullptr) {
            return E_FAIL;
        }
        // The settled blocks are written back, one per head, only after the device exists, so the
        // caller's array must hold that many; a failed creation leaves it as given.
        std::copy(heads.begin(), heads.end(), parameters);
        *device = made;
        return S_OK;
    }

  private:
    std::shared_ptr<GlContext> context_;
};

}  // namespace

// Requires the exact SDK version. Recording devices take precedence over the renderer choice, then
// a chosen CPU renderer; otherwise it uses GL, and returns null when the display has no GL
// context.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    if (recordingDevicesInUse()) {
        return new RecordingDirect3D(currentAdapters());
    }
    if (decideRenderer().cpu) {
        return createCpuDirect3D();
    }
    std::shared_ptr<GlContext> context = GlContext::forCurrentDisplay();
    if (context == nullptr) {
        return nullptr;
    }
    return new GlDirect3D(std::move(context));
}

}  // namespace kestravo
