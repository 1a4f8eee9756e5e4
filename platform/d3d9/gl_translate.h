// Inside the platform layer only: Direct3D 9 state values in OpenGL terms.
#pragma once

#include <epoxy/gl.h>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// Any blend value the switch does not list falls back to GL_ONE, so that term of the blend is left
// unscaled; D3DBLEND_BLENDFACTOR and its inverse read the constant colour GL takes from
// glBlendColor.
inline GLenum glBlendFactor(DWORD blend) {
    switch (blend) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

// D3DBLENDOP_ADD and any op the switch does not list both give GL_FUNC_ADD, GL's own default
// equation.
inline GLenum glBlendEquation(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// D3DCMP_ALWAYS and any unlisted value give GL_ALWAYS, so an unrecognised test lets every fragment
// pass rather than dropping them.
inline GLenum glCompareFunc(DWORD func) {
    switch (func) {
        case D3DCMP_NEVER:
            return GL_NEVER;
        case D3DCMP_LESS:
            return GL_LESS;
        case D3DCMP_EQUAL:
            return GL_EQUAL;
        case D3DCMP_LESSEQUAL:
            return GL_LEQUAL;
        case D3DCMP_GREATER:
            return GL_GREATER;
        case D3DCMP_NOTEQUAL:
            return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

// Only mirror and clamp get a GL mode of their own; wrap and every other address mode repeat.
inline GLenum glAddressMode(DWORD address) {
    switch (address) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

// Only D3DTEXF_LINEAR magnifies smoothly; every other filter value gives GL_NEAREST.
inline GLenum glMagFilter(DWORD filter) {
    return filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
}

// Folds the min filter and the mip filter into one GL min filter: for example, linear min with
// point mip gives GL_LINEAR_MIPMAP_NEAREST. A mip filter other than point or linear (such as
// D3DTEXF_NONE) gives a filter that ignores the mipmap levels.
inline GLenum glMinFilter(DWORD minFilter, DWORD mipFilter) {
    bool linear = minFilter == D3DTEXF_LINEAR;
    switch (mipFilter) {
        case D3DTEXF_POINT:
            return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        case D3DTEXF_LINEAR:
            return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        default:
            return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// GL_INVALID_ENUM when the type is not one Direct3D knows.
inline GLenum glPrimitive(D3DPRIMITIVETYPE type) {
    // Each Direct3D primitive has a GL primitive with the same vertex order, so the vertex count
    // passes through unchanged; the switch has no default, so values outside the enumeration reach
    // the return below.
    switch (type) {
        case D3DPT_POINTLIST:
            return GL_POINTS;
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_LINESTRIP:
            return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST:
            return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
    }
    return GL_INVALID_ENUM;
}

}  // namespace kestravo
