// A vertex of the ribbon strip drawn through an emitter's trail. The belt shader moves each
// vertex sideways by its half-width, across the screen direction towards the neighbour.
#pragma once

#include "painter/colour.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

struct RibbonVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 neighbour;  // travels in the normal slot
    D3DCOLOR diffuse = 0;
    float u = 0.0f;
    float v = 0.0f;
    float halfWidth = 0.0f;
    float brightness = 0.0f;
};

static_assert(sizeof(RibbonVertex) == 44, "the belt vertex format has a 44-byte stride");

constexpr DWORD RIBBON_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr UINT RIBBON_STRIDE = sizeof(RibbonVertex);

// Each channel truncated to an integer, of which the low eight bits are kept.
inline D3DCOLOR packRibbonColour(const Colour& colour) {
    return D3DCOLOR_ARGB(static_cast<int>(colour.alpha), static_cast<int>(colour.red),
                         static_cast<int>(colour.green), static_cast<int>(colour.blue));
}

}  // namespace kestravo
