// A device that draws nothing: every call succeeds and does nothing, while creations and the
// Get* calls hand out nothing. Test devices that act on a few calls derive from it; the
// benchmarks draw into it, where recording every call would be most of the time measured.
#pragma once

#include <string>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// Every method ignores its arguments and keeps no state, so calls may come in any order and repeat
// freely. A derived test device overrides only the calls it acts on and inherits the rest. Code
// driven against it must cope with each creation and Get* call returning E_FAIL, since no object
// or value ever comes back.
class NullDevice : public IDirect3DDevice9 {
  public:
    // No count is kept: AddRef always answers 1 and Release always answers 0 without deleting, so
    // whoever made the device decides its lifetime.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }

    // Fails without writing the out pointer, so a caller must check the result rather than read
    // the texture pointer.
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                          void*) override {
        return E_FAIL;
    }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                      IDirect3DSurface9**, void*) override {
        return E_FAIL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**,
                               void*) override {
        return E_FAIL;
    }

    // A caller that saves the current target to put it back later gets no surface here, and so has
    // nothing to release or restore.
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return E_FAIL; }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return S_OK; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return E_FAIL; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return S_OK; }
    HRESULT Clear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
    HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return S_OK; }
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                        D3DTEXTUREFILTERTYPE) override {
        return S_OK;
    }
    HRESULT BeginScene() override { return S_OK; }
    HRESULT EndScene() override { return S_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return S_OK; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return S_OK; }
    HRESULT GetSwapChain(UINT, IDirect3DSwapChain9**) override { return E_FAIL; }
    // Answers 1 even though GetSwapChain fails for every index.
    UINT GetNumberOfSwapChains() override { return 1; }

    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return S_OK; }
    // States that were set are not remembered, so reading one back fails rather than returning the
    // value set.
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_FAIL; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return S_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return E_FAIL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
        return E_FAIL;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DXMATRIX*) override { return S_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DXMATRIX*) override { return E_FAIL; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return S_OK; }
    HRESULT SetTexture(DWORD, IDirect3DTexture9*) override { return S_OK; }

    HRESULT SetFVF(DWORD) override { return S_OK; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return S_OK; }
    // Accepts any primitive count, zero included, and reads no vertex data.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return S_OK; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return S_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, bool,
                                   const void*, UINT) override {
        return S_OK;
    }

    // Fails without writing the error string, so a caller that reports it shows whatever the
    // string held before.
    HRESULT CreateShaderProgram(const char*, const char*, IShaderProgram**, std::string*) override {
        return E_FAIL;
    }
    HRESULT SetShaderProgram(IShaderProgram*) override { return S_OK; }
    HRESULT SetShaderFloats(int, const float*, int) override { return S_OK; }
    HRESULT SetShaderSampler(int, DWORD) override { return S_OK; }
    // Fails and writes nothing into the pixel buffer.
    HRESULT ReadSurfacePixels(IDirect3DSurface9*, D3DCOLOR*) override { return E_FAIL; }
};

}  // namespace kestravo
