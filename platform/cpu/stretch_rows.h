// Inside the CPU device: StretchRect's bilinear scaling, one destination row at a time, in plain
// loops over spans of pixels that the compiler turns into vector code (built for AVX2 and the
// baseline). Each pixel takes the arithmetic of the texture unit's bilinear sample of one level
// with clamped addressing (float weights, texel centres on halves) and the device's rounding to
// 8 bits, and so the same results as sampling it pixel by pixel.
#pragma once

#include <cstdint>

namespace kestravo {

struct StretchSource {
    const std::uint32_t* pixels;  // D3DCOLOR, rows top first, no padding
    int width, height;
    bool hasAlpha;
};

// Fills count pixels of a destination row: pixel x samples the source at u = (left + (x + 0.5)
// step) / width and at the row's v; alpha is the sample's where the destination keeps alpha,
// 255 elsewhere.
void stretchRowLinear(const StretchSource& source, float left, float step, float v, bool toAlpha,
                      std::uint32_t* out, int count);

}  // namespace kestravo
