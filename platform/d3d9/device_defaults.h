// The states a new (or reset) device starts with: Direct3D 9's documented defaults, shared by
// the GL device and the recording device so both behave alike.
#pragma once

#include <array>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

using RenderStates = std::array<DWORD, D3DRS_COUNT>;
using SamplerStates = std::array<DWORD, D3DSAMP_COUNT>;
using StageStates = std::array<DWORD, D3DTSS_COUNT>;

// Depth testing is on by default only when the device was made with a depth surface.
inline RenderStates defaultRenderStates(bool hasDepthSurface) {
    RenderStates s{};
    s[D3DRS_ZENABLE] = hasDepthSurface ? D3DZB_TRUE : D3DZB_FALSE;
    s[D3DRS_ZWRITEENABLE] = 1;
    s[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s[D3DRS_ALPHATESTENABLE] = 0;
    s[D3DRS_ALPHAREF] = 0;
    s[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s[D3DRS_ALPHABLENDENABLE] = 0;
    s[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    s[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    s[D3DRS_CULLMODE] = D3DCULL_CCW;
    s[D3DRS_LIGHTING] = 1;
    s[D3DRS_DITHERENABLE] = 0;
    s[D3DRS_SPECULARENABLE] = 0;
    s[D3DRS_FOGENABLE] = 0;
    return s;
}

inline SamplerStates defaultSamplerStates() {
    SamplerStates s{};
    s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    return s;
}

// Stage 0 modulates texture and diffuse colour and takes the texture's alpha; the other
// stages are off.
inline StageStates defaultStageStates(DWORD stage) {
    StageStates s{};
    s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    return s;
}

// Every transform starts as the identity.
inline D3DXMATRIX identityMatrix() {
    D3DXMATRIX m;
    for (int i = 0; i < 4; ++i) {
        m.m[i][i] = 1.0f;
    }
    return m;
}

// Size in bytes of one vertex of a flexible vertex format (0 for formats the device does not
// know).
inline UINT fvfVertexSize(DWORD fvf) {
    UINT size = 0;
    if (fvf & D3DFVF_XYZRHW) {
        size += 16;
    } else if (fvf & D3DFVF_XYZ) {
        size += 12;
    }
    if (fvf & D3DFVF_NORMAL) {
        size += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        size += 4;
    }
    if (fvf & D3DFVF_TEX2) {
        size += 16;
    } else if (fvf & D3DFVF_TEX1) {
        size += 8;
    }
    return size;
}

}  // namespace kestravo
