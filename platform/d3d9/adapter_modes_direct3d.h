// A Direct3D object that knows the monitors and their modes (from XRandR, or the headless
// adapter) but has no renderer: it creates no device and reports no caps. The options
// dialog lists display modes with it when no OpenGL context can be made.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/system/ref_counted.h"

namespace kestravo {

class AdapterModesDirect3D : public RefCounted<IDirect3D9> {
  public:
    UINT GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                             D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

  protected:
    // For a renderer's Direct3D object: the caps of a device whose surfaces may be up to
    // maxSurfaceSize on a side (shader model 2; every monitor in adapter 0's group), or the
    // ones a test has set.
    static HRESULT rendererCaps(UINT adapter, D3DDEVTYPE type, UINT maxSurfaceSize, D3DCAPS9* caps);
    // The settled parameter blocks of a new device: one, or one per head of an adapter-group
    // device; false when the call cannot make a device.
    static bool settledHeads(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                             const D3DPRESENT_PARAMETERS* parameters, UINT maxSurfaceSize,
                             std::vector<D3DPRESENT_PARAMETERS>* heads);
};

// A new AdapterModesDirect3D (one reference), or null when no monitor is known.
IDirect3D9* createAdapterModesDirect3D();

}  // namespace kestravo
