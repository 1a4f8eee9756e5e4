/*
 * Supplies the Direct3D object that makes CPU devices. Adapters and modes come from
 * AdapterModesDirect3D, and caps are reported under the CPU device's surface size limit.
 * CreateDevice settles each head's presentation parameters before a CpuDevice is built from them.
 */
#include "platform/cpu/cpu_direct3d.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/cpu/cpu_device.h"
#include "platform/d3d9/adapter_modes_direct3d.h"

namespace kestravo {

namespace {

class CpuDirect3D : public AdapterModesDirect3D {
  public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        return rendererCaps(adapter, type, CpuDevice::MAX_SURFACE_SIZE, caps);
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        if (device == nullptr) {
            return E_FAIL;
        }
        *device = nullptr;
        std::vector<D3DPRESENT_PARAMETERS> heads;
        if (!settledHeads(adapter, type, focusWindow, behaviourFlags, parameters,
                          CpuDevice::MAX_SURFACE_SIZE, &heads)) {
            return E_FAIL;
        }
        std::string why;
        CpuDevice* made = CpuDevice::create(
            heads, adapter, (behaviourFlags & D3DCREATE_ADAPTERGROUP_DEVICE) != 0, &why);
        if (made == nullptr) {
            std::fprintf(stderr, "kestravo: %s\n", why.c_str());
            return E_FAIL;
        }
        // The caller's parameters get the settled sizes and formats only once the device exists;
        // when any step fails they are left as given.
        std::copy(heads.begin(), heads.end(), parameters);
        *device = made;
        return S_OK;
    }
};

}  // namespace

IDirect3D9* createCpuDirect3D() {
    return new CpuDirect3D();
}

}  // namespace kestravo
