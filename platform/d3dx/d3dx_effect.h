// Effects: techniques of passes with their device states, GLSL shaders and named parameters,
// created from the text of an effect file (the format is described in effect_format.md).
// The interface is the one the show calls on a Direct3D 9 effect.
#pragma once

#include <string>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// Handle of a technique or parameter, as found by name; null when there is none.
using D3DXHANDLE = const void*;

// A block of bytes handed back by the library (compiler errors, material lists).
class ID3DXBuffer : public IUnknownLike {
  public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

class ID3DXEffect : public IUnknownLike {
  public:
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    // Starts the current technique. With flags 0 every device state that its passes set is
    // saved here and restored by End. passCount may be null.
    virtual HRESULT Begin(UINT* passCount, DWORD flags) = 0;
    // Applies the pass's states, shaders and parameter values.
    virtual HRESULT BeginPass(UINT pass) = 0;
    // Sends parameter values changed since BeginPass (or the last commit) to the device.
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DTexture9* texture) = 0;
};

// Creates an effect from the bytes of an effect file. On failure returns E_FAIL, leaves
// *effect null and, when errors is not null, hands back the error text (NUL-terminated) in a
// new buffer. defines, include, flags and pool are accepted for the caller's sake and unused.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const void* defines,
                         void* include, DWORD flags, void* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);

}  // namespace kestravo
