// A Direct3D object with a made-up adapter 0: its current mode and the modes it lists for
// the current mode's format (each mode carries its own format, so tests can offer formats
// that a real adapter would list elsewhere). Counts its references.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

class FakeDirect3D : public IDirect3D9 {
  public:
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != 0) {
            return E_FAIL;
        }
        *mode = currentMode;
        return S_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        queriedFormats.push_back(format);
        return adapter == 0 && format == currentMode.Format ? static_cast<UINT>(modes.size()) : 0;
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                             D3DDISPLAYMODE* mode) override {
        if (adapter != 0 || format != currentMode.Format || index >= modes.size()) {
            return E_FAIL;
        }
        *mode = modes[index];
        return S_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return E_FAIL; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice9**) override {
        return E_FAIL;
    }

    D3DDISPLAYMODE currentMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DFORMAT> queriedFormats;
    int references = 0;
};

}  // namespace kestravo
