#include "platform/d3d9/adapter_modes_direct3d.h"

#include <vector>

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"

namespace kestravo {

UINT AdapterModesDirect3D::GetAdapterCount() {
    return UINT(currentAdapters().size());
}

HRESULT AdapterModesDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    std::vector<AdapterInfo> adapters = currentAdapters();
    if (mode == nullptr || adapter >= adapters.size() || isDisplayLost()) {
        return E_FAIL;
    }
    *mode = adapters[adapter].currentMode;
    return S_OK;
}

UINT AdapterModesDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    std::vector<AdapterInfo> adapters = currentAdapters();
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

HRESULT AdapterModesDirect3D::GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) {
    return E_FAIL;
}

HRESULT AdapterModesDirect3D::CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                           IDirect3DDevice9** device) {
    if (device != nullptr) {
        *device = nullptr;
    }
    return E_FAIL;
}

IDirect3D9* createAdapterModesDirect3D() {
    if (currentAdapters().empty()) {
        return nullptr;
    }
    return new AdapterModesDirect3D();
}

}  // namespace kestravo
