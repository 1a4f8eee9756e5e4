// Inside the CPU device: a texture as its samplers read it (the levels of its picture, with a
// stage's address modes and filters), and the sampling of it as GL does: texel centres on
// halves, bilinear weights, mip levels chosen by the footprint of a pixel.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cpu/bilinear_span.h"
#include "platform/cpu/cpu_program.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_defaults.h"

namespace kestravo {

// Levels a texture may have (a 8192 x 8192 picture has 14).
constexpr int CPU_MAX_LEVELS = 16;

struct CpuLevel {
    int width = 0, height = 0;
    const std::uint32_t* pixels = nullptr;  // D3DCOLOR, rows top first, no padding
};

class CpuTextureUnit {
  public:
    // A unit without a texture samples as black with alpha 1 (GL's incomplete texture is
    // black with alpha 1 too).
    CpuTextureUnit() = default;
    // grey: every level's texels have red, green and blue alike (then one of them is sampled
    // for all three).
    void bind(const CpuLevel* levels, int levelCount, bool hasAlpha, const SamplerStates& states,
              bool grey = false);

    // Samples at (u, v); the derivatives choose the level where a mip filter or differing
    // magnification and minification filters ask for one.
    void sample(float u, float v, float dudx, float dvdx, float dudy, float dvdy,
                float rgba[4]) const;
    bool needsDerivatives() const { return needsLevel_; }
    // Samples level 0 bilinearly at count places, only the colour channels whose weight is
    // not zero (the others are left as they are).
    void sampleChannels(const float* u, const float* v, int count, const float weights[4],
                        float (*rgba)[CPU_SPAN]) const;
    // Samples count places with one footprint (one level of detail for all), trilinearly;
    // false (nothing sampled) when the unit's filters are not bilinear with linear mips. In
    // floats, or in 1/128 of a level (the levels blended in integers).
    bool sampleAtFootprint(const float* u, const float* v, int count, float dudx, float dvdx,
                           float dudy, float dvdy, float (*rgba)[CPU_SPAN],
                           unsigned channels = CPU_ALL_CHANNELS) const;
    bool sampleAtFootprint(const float* u, const float* v, int count, float dudx, float dvdx,
                           float dudy, float dvdy, std::uint16_t (*values)[CPU_SPAN],
                           unsigned channels = CPU_ALL_CHANNELS) const;
    // Samples count places, each with its own footprint (dudx[i] ... dvdy[i]), trilinearly;
    // false (nothing sampled) when the unit's filters are not bilinear with linear mips. In
    // floats or in 1/128 of a level.
    bool sampleAtFootprints(const float* u, const float* v, int count, const float* dudx,
                            const float* dvdx, const float* dudy, const float* dvdy,
                            float (*rgba)[CPU_SPAN], unsigned channels = CPU_ALL_CHANNELS) const;
    bool sampleAtFootprints(const float* u, const float* v, int count, const float* dudx,
                            const float* dvdx, const float* dudy, const float* dvdy,
                            std::uint16_t (*values)[CPU_SPAN],
                            unsigned channels = CPU_ALL_CHANNELS) const;
    // Level 0 with the unit's address modes, as sampleChannels reads it.
    BilinearSource firstLevel() const;
    // True when one of the unit's levels is this picture.
    bool samplesFrom(const std::uint32_t* pixels) const;
    // True when sampleChannels samples as sampleOneLevel would.
    bool bilinearOneLevel() const { return levelCount_ > 0 && magLinear_ && !needsLevel_; }
    // False where the picture keeps no alpha (it samples as 1).
    bool hasAlpha() const { return hasAlpha_; }
    // Samples level 0 (the unit needs no level chosen) at count places (at most CPU_SPAN),
    // into rgba[channel][place].
    void sampleOneLevel(const float* u, const float* v, int count, float (*rgba)[CPU_SPAN],
                        unsigned channels = CPU_ALL_CHANNELS) const;
    // The same in 1/128 of a level; false (nothing sampled) when the unit has no texture or
    // does not magnify bilinearly.
    bool sampleOneLevel(const float* u, const float* v, int count,
                        std::uint16_t (*values)[CPU_SPAN],
                        unsigned channels = CPU_ALL_CHANNELS) const;

  private:
    void sampleLevel(int level, bool linear, float u, float v, float rgba[4]) const;
    void texel(const CpuLevel& level, int x, int y, float rgba[4]) const;
    float levelOfDetail(float dudx, float dvdx, float dudy, float dvdy) const;
    // The same for a span's one footprint.
    float spanLevelOfDetail(float dudx, float dvdx, float dudy, float dvdy) const;
    template <typename Value>
    void sampleLevelSpan(int level, const float* u, const float* v, int count,
                         Value (*rgba)[CPU_SPAN], unsigned channels) const;
    // Levels level and level + 1 of count places, the second weighing weight: in 1/32768 for
    // all (values in 1/128 of a level), or 0..1 at each place (floats).
    template <typename Weight, typename Value>
    void sampleTrilinearLevels(int level, Weight weight, const float* u, const float* v, int count,
                               Value (*values)[CPU_SPAN], unsigned channels) const;
    template <typename Value>
    bool trilinearAtFootprint(const float* u, const float* v, int count, float dudx, float dvdx,
                              float dudy, float dvdy, Value (*rgba)[CPU_SPAN],
                              unsigned channels) const;
    template <typename Value>
    bool trilinearAtFootprints(const float* u, const float* v, int count, const float* dudx,
                               const float* dvdx, const float* dudy, const float* dvdy,
                               Value (*rgba)[CPU_SPAN], unsigned channels) const;
    void blend4(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01, std::uint32_t t11, float a,
                float b, float rgba[4]) const;

    std::array<CpuLevel, CPU_MAX_LEVELS> levels_{};
    int levelCount_ = 0;
    bool hasAlpha_ = true;
    bool grey_ = false;
    DWORD addressU_ = D3DTADDRESS_WRAP, addressV_ = D3DTADDRESS_WRAP;
    bool magLinear_ = false, minLinear_ = false;
    DWORD mipFilter_ = D3DTEXF_NONE;
    bool needsLevel_ = false;
};

}  // namespace kestravo
