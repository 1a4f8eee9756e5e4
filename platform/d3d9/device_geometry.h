// Inside the platform layer: what the GL and CPU devices compute alike about rectangles,
// mip chains and the fixed-function transform.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// a x b, each element summed in the order k = 0..3.
inline D3DXMATRIX multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[r][k] * b.m[k][c];
            }
            out.m[r][c] = sum;
        }
    }
    return out;
}

// Levels of a full mip chain down to 1 x 1.
inline UINT fullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2) {
        ++levels;
    }
    return levels;
}

// Clips a rectangle (null: the whole surface) to a surface; false when nothing is left.
inline bool clipRect(const RECT* rect, UINT width, UINT height, RECT* out) {
    RECT r = rect != nullptr ? *rect : RECT{0, 0, std::int32_t(width), std::int32_t(height)};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, std::int32_t(width));
    r.bottom = std::min(r.bottom, std::int32_t(height));
    *out = r;
    return r.right > r.left && r.bottom > r.top;
}

// A rectangle inside a surface of this size, and not empty.
inline bool insideSurface(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.right <= std::int32_t(width) &&
           r.bottom <= std::int32_t(height) && r.right > r.left && r.bottom > r.top;
}

}  // namespace kestravo
