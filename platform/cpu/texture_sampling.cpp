#include "platform/cpu/texture_sampling.h"

#include <algorithm>
#include <cmath>

namespace kestravo {

namespace {

// A texel index moved into 0..size-1 by an address mode (GL's repeat, mirrored repeat and
// clamp to edge).
int address(int i, int size, DWORD mode) {
    switch (mode) {
        case D3DTADDRESS_CLAMP:
            return std::clamp(i, 0, size - 1);
        case D3DTADDRESS_MIRROR: {
            int period = 2 * size;
            int m = i % period;
            if (m < 0) {
                m += period;
            }
            return m < size ? m : period - 1 - m;
        }
        default: {
            int m = i % size;
            return m < 0 ? m + size : m;
        }
    }
}

// Texel coordinates far outside the texture wrap or clamp to the same texels; keeping them
// near keeps the integer conversion in range.
float tame(float coordinate) {
    if (!(coordinate > -1.0e6f)) {
        return -1.0e6f;
    }
    return std::min(coordinate, 1.0e6f);
}

}  // namespace

void CpuTextureUnit::bind(const CpuLevel* levels, int levelCount, bool hasAlpha,
                          const SamplerStates& states) {
    levelCount_ = std::clamp(levelCount, 0, CPU_MAX_LEVELS);
    for (int i = 0; i < levelCount_; ++i) {
        levels_[i] = levels[i];
    }
    hasAlpha_ = hasAlpha;
    addressU_ = states[D3DSAMP_ADDRESSU];
    addressV_ = states[D3DSAMP_ADDRESSV];
    magLinear_ = states[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
    minLinear_ = states[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR;
    mipFilter_ = levelCount_ > 1 ? states[D3DSAMP_MIPFILTER] : DWORD(D3DTEXF_NONE);
    needsLevel_ = mipFilter_ != D3DTEXF_NONE || magLinear_ != minLinear_;
}

void CpuTextureUnit::texel(const CpuLevel& level, int x, int y, float rgba[4]) const {
    const std::uint32_t c = level.pixels[std::size_t(y) * std::size_t(level.width) + x];
    rgba[0] = float((c >> 16) & 0xff) * (1.0f / 255.0f);
    rgba[1] = float((c >> 8) & 0xff) * (1.0f / 255.0f);
    rgba[2] = float(c & 0xff) * (1.0f / 255.0f);
    rgba[3] = hasAlpha_ ? float(c >> 24) * (1.0f / 255.0f) : 1.0f;
}

void CpuTextureUnit::sampleLevel(int index, bool linear, float u, float v, float rgba[4]) const {
    const CpuLevel& level = levels_[index];
    const float x = tame(u * float(level.width));
    const float y = tame(v * float(level.height));
    if (!linear) {
        texel(level, address(int(std::floor(x)), level.width, addressU_),
              address(int(std::floor(y)), level.height, addressV_), rgba);
        return;
    }
    const float fx = x - 0.5f, fy = y - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float a = fx - x0f, b = fy - y0f;
    const int x0 = int(x0f), y0 = int(y0f);
    const int xa = address(x0, level.width, addressU_);
    const int xb = address(x0 + 1, level.width, addressU_);
    const int ya = address(y0, level.height, addressV_);
    const int yb = address(y0 + 1, level.height, addressV_);
    float t00[4], t10[4], t01[4], t11[4];
    texel(level, xa, ya, t00);
    texel(level, xb, ya, t10);
    texel(level, xa, yb, t01);
    texel(level, xb, yb, t11);
    for (int ch = 0; ch < 4; ++ch) {
        const float top = t00[ch] + (t10[ch] - t00[ch]) * a;
        const float bottom = t01[ch] + (t11[ch] - t01[ch]) * a;
        rgba[ch] = top + (bottom - top) * b;
    }
}

void CpuTextureUnit::sample(float u, float v, float dudx, float dvdx, float dudy, float dvdy,
                            float rgba[4]) const {
    if (levelCount_ == 0) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        return;
    }
    if (!needsLevel_) {
        sampleLevel(0, magLinear_, u, v, rgba);
        return;
    }
    // The level of detail: log2 of the longer side of a pixel's footprint in texels.
    const float w = float(levels_[0].width), h = float(levels_[0].height);
    const float across = (dudx * w) * (dudx * w) + (dvdx * h) * (dvdx * h);
    const float down = (dudy * w) * (dudy * w) + (dvdy * h) * (dvdy * h);
    const float lod = 0.5f * std::log2(std::max(across, down));
    if (!(lod > 0.0f)) {
        sampleLevel(0, magLinear_, u, v, rgba);
        return;
    }
    const int last = levelCount_ - 1;
    if (mipFilter_ == D3DTEXF_NONE) {
        sampleLevel(0, minLinear_, u, v, rgba);
    } else if (mipFilter_ == D3DTEXF_POINT) {
        int level = lod <= 0.5f ? 0 : int(std::ceil(lod + 0.5f)) - 1;
        sampleLevel(std::min(level, last), minLinear_, u, v, rgba);
    } else {
        const float clamped = std::min(lod, float(last));
        const int first = int(clamped);
        const float between = clamped - float(first);
        sampleLevel(first, minLinear_, u, v, rgba);
        if (between > 0.0f && first < last) {
            float next[4];
            sampleLevel(first + 1, minLinear_, u, v, next);
            for (int ch = 0; ch < 4; ++ch) {
                rgba[ch] += (next[ch] - rgba[ch]) * between;
            }
        }
    }
}

void sampleTexture(const CpuTextureUnit& unit, float u, float v, float dudx, float dvdx, float dudy,
                   float dvdy, float rgba[4]) {
    unit.sample(u, v, dudx, dvdx, dudy, dvdy, rgba);
}

}  // namespace kestravo
