/*
 * Answers the adapter and display-mode queries of IDirect3D9 from a fresh copy of
 * currentAdapters() taken on each call, and refuses device creation and caps. Modes are offered
 * only in X8R8G8B8. The protected helpers rendererCaps and settledHeads keep the adapter and
 * device-type checks, the built caps and the settling of parameter blocks for a renderer's
 * Direct3D object. createAdapterModesDirect3D makes no object when no adapter is known.
 */
#include "platform/d3d9/adapter_modes_direct3d.h"

#include <vector>

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/present_parameters.h"

namespace kestravo {

UINT AdapterModesDirect3D::GetAdapterCount() {
    return UINT(currentAdapters().size());
}

HRESULT AdapterModesDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    // The index check and the read use this one copy of the list. A lost display fails even with a
    // valid index.
    std::vector<AdapterInfo> adapters = currentAdapters();
    if (mode == nullptr || adapter >= adapters.size() || isDisplayLost()) {
        return E_FAIL;
    }
    *mode = adapters[adapter].currentMode;
    return S_OK;
}

UINT AdapterModesDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    std::vector<AdapterInfo> adapters = currentAdapters();
    // Any other format has no modes, so the count is 0 and EnumAdapterModes fails for it.
    if (adapter >= adapters.size() || format != D3DFMT_X8R8G8B8) {
        return 0;
    }
    return UINT(adapters[adapter].modes.size());
}

HRESULT AdapterModesDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                                               D3DDISPLAYMODE* mode) {
    std::vector<AdapterInfo> adapters = currentAdapters();
    if (mode == nullptr || adapter >= adapters.size() || format != D3DFMT_X8R8G8B8 ||
        index >= adapters[adapter].modes.size()) {
        return E_FAIL;
    }
    *mode = adapters[adapter].modes[index];
    return S_OK;
}

// With no renderer there are no caps, and the caps block is left untouched.
HRESULT AdapterModesDirect3D::GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) {
    return E_FAIL;
}

HRESULT AdapterModesDirect3D::CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                           IDirect3DDevice9** device) {
    // The out pointer is cleared where one is given, so the caller holds no stale device after the
    // failure.
    if (device != nullptr) {
        *device = nullptr;
    }
    return E_FAIL;
}

HRESULT AdapterModesDirect3D::rendererCaps(UINT adapter, D3DDEVTYPE type, UINT maxSurfaceSize,
                                           D3DCAPS9* caps) {
    std::vector<AdapterInfo> adapters = currentAdapters();
    if (caps == nullptr || adapter >= adapters.size() ||
        (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) {
        return E_FAIL;
    }
    // Caps that a test has set for this device type replace the built ones entirely.
    if (const D3DCAPS9* overridden = overriddenCaps(type)) {
        *caps = *overridden;
        return S_OK;
    }
    D3DCAPS9 real;
    real.DeviceType = type;
    real.AdapterOrdinal = adapter;
    real.MaxTextureWidth = real.MaxTextureHeight = maxSurfaceSize;
    real.VertexShaderVersion = D3DVS_VERSION(2, 0);
    real.PixelShaderVersion = D3DPS_VERSION(2, 0);
    real.MasterAdapterOrdinal = 0;
    real.AdapterOrdinalInGroup = adapter;
    // Only adapter 0, the master, reports the group's size (2 with two monitors); every other
    // adapter reports 0.
    real.NumberOfAdaptersInGroup = adapter == 0 ? UINT(adapters.size()) : 0;
    *caps = real;
    return S_OK;
}

bool AdapterModesDirect3D::settledHeads(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                        DWORD behaviourFlags,
                                        const D3DPRESENT_PARAMETERS* parameters,
                                        UINT maxSurfaceSize,
                                        std::vector<D3DPRESENT_PARAMETERS>* heads) {
    std::vector<AdapterInfo> adapters = currentAdapters();
    if (parameters == nullptr || adapter >= adapters.size() ||
        (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) {
        return false;
    }
    // An adapter-group device drives every head of the group from its master adapter,
    // one parameter block per head.
    std::size_t headCount = 1;
    // With two adapters and this flag on adapter 0, two blocks are taken from parameters, one per
    // head. The same flag on adapter 1 fails.
    if (behaviourFlags & D3DCREATE_ADAPTERGROUP_DEVICE) {
        if (adapter != 0) {
            return false;
        }
        headCount = adapters.size();
    }
    // parameters must hold headCount blocks. settlePresentParameters works on these copies, not on
    // the caller's blocks.
    heads->assign(parameters, parameters + headCount);
    return settlePresentParameters(*heads, focusWindow, adapters, adapter, maxSurfaceSize);
}

IDirect3D9* createAdapterModesDirect3D() {
    if (currentAdapters().empty()) {
        return nullptr;
    }
    return new AdapterModesDirect3D();
}

}  // namespace kestravo
