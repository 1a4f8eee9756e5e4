// Inside the CPU device: the bilinear sampler's fixed point, in one place for every piece that
// finds texels as it does (the span sampler, the tinted rows, the uniform footprint's look):
// places kept in 1/256 of a texel, far places brought near, blends in 1/128 of a level.
#pragma once

namespace kestravo {

// Far outside the texture a place wraps or clamps to the same texels; keeping it near keeps the
// fixed-point place inside an int.
constexpr float FAR = 1.0e6f;
// The blend's result, in 1/128 of a level, back to 0..1.
constexpr float SCALE = 1.0f / (255.0f * 128.0f);

// A texel coordinate (half a texel before the place, times 256) floored to an int: the first
// texel of the place's pair is this shifted down by 8, its weight the low 8 bits.
inline int fixedPlace(float coordinate, float size) {
    float c = coordinate * size;
    c = !(c >= -FAR) ? -FAR : c;  // a NaN place samples as one far outside
    c = c > FAR ? FAR : c;
    const float x = (c - 0.5f) * 256.0f;
    const int truncated = int(x);
    return float(truncated) > x ? truncated - 1 : truncated;
}

}  // namespace kestravo
