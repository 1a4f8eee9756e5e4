/*
 * Samples a bound texture's mip levels for the CPU device. It works either one place at a time,
 * through sample, sampleLevel and blend4 in floats, or over a span of up to CPU_SPAN places
 * written as rgba[channel][place]. bind copies the levels and reduces the sampler states to filter
 * flags that every later call reads. sampleSpan and sampleSpanValues first try the span paths
 * (sampleOneLevel, sampleAtFootprint, sampleAtFootprints), which hand each level to the bilinear
 * span code; only sampleSpan falls back to sample() place by place. Span values are floats 0..1 or
 * integers in 1/128 of a level, and grey pictures sample one colour and copy it.
 */
#include "platform/cpu/texture_sampling.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/cpu/bilinear_span.h"
#include "platform/cpu/vector_clones.h"

namespace kestravo {

namespace {

// Texel coordinates far outside the texture wrap or clamp to the same texels; keeping them
// near keeps the integer conversion in range.
float tame(float coordinate) {
    // NaN fails this test as well, so a NaN coordinate becomes -1.0e6 instead of reaching the int
    // conversion in sampleLevel.
    if (!(coordinate > -1.0e6f)) {
        return -1.0e6f;
    }
    return std::min(coordinate, 1.0e6f);
}

// True when every place of the span is the first one (a NaN place never is); most spans
// differ at their second place already.
bool samePlace(const float* u, const float* v, int count) {
    for (int i = 1; i < count; ++i) {
        if (!(u[i] == u[0] && v[i] == v[0])) {
            return false;
        }
    }
    // With count 0 or 1 the loop does not run and the result is false, so spans of a single place
    // take the ordinary span path.
    return count > 1;
}

// A sample's full value: 1, or 255 levels in 1/128.
constexpr float fullLevel(float) {
    return 1.0f;
}
constexpr std::uint16_t fullLevel(std::uint16_t) {
    return 255 * 128;
}

// A nearer level's sample moved towards the farther one's, by between (0..1).
float mixLevel(float near, float far, float between) {
    return near + (far - near) * between;
}

// The weight of the farther level in 1/32768, for values in 1/128 of a level.
int mixWeight(float between) {
    // Example: between 0.25 gives int(8192.5) = 8192. A between just under 1 would round to 32768;
    // it is capped at 32767, so the weight always fits in 15 bits.
    return std::min(int(between * 32768.0f + 0.5f), 32767);
}

// The same in 1/128 of a level, with the weight in 1/32768 and the rounding of the bilinear
// blend's.
std::uint16_t mixLevel(std::uint16_t near, std::uint16_t far, float between) {
    const int weight = mixWeight(between);
    // Adding 0x4000 before the shift rounds to nearest. For example, near 0, far 32640 and weight
    // 8192 give (267386880 + 16384) >> 15 = 8160, which is a quarter of full. A weight of 0 leaves
    // near unchanged.
    return std::uint16_t(near + (((int(far) - int(near)) * weight + 0x4000) >> 15));
}

// The same over a span, with one between for all.
template <typename Value>
void mixLevels(Value* near, const Value* far, float between, int count) {
    for (int i = 0; i < count; ++i) {
        near[i] = mixLevel(near[i], far[i], between);
    }
}

// The channels to sample for those asked (bits as CPU_ALL_CHANNELS): of a grey picture's
// colours only the first asked, which spreadGrey then copies to the others.
unsigned sampledOfGrey(bool grey, unsigned channels) {
    const unsigned colours = channels & 0x7u;
    // colours & (colours - 1) clears the lowest set bit, so it is zero when at most one colour is
    // asked (or none), and then there is nothing to share.
    if (!grey || (colours & (colours - 1)) == 0) {
        return channels;
    }
    // 0u - colours keeps only the lowest set colour bit: channels 0xF on a grey picture become 0x8
    // | 0x1 = 0x9, red and alpha.
    return (channels & 0x8u) | (colours & (0u - colours));
}

template <typename Value>
void spreadGrey(unsigned channels, unsigned sampled, Value (*rgba)[CPU_SPAN], int count) {
    // Equal masks mean sampledOfGrey reduced nothing.
    if (channels == sampled) {
        return;
    }
    // Here sampled holds exactly one colour bit, below the alpha bit, so its lowest set bit is the
    // colour that was sampled and the mask is never zero.
    const int from = __builtin_ctz(sampled);
    for (int ch = 0; ch < 3; ++ch) {
        // Only colours asked but not sampled are filled; alpha is left to the caller.
        if ((channels & ~sampled & (1u << ch)) != 0) {
            std::copy(rgba[from], rgba[from] + count, rgba[ch]);
        }
    }
}

}  // namespace

void CpuTextureUnit::bind(const CpuLevel* levels, int levelCount, bool hasAlpha,
                          const SamplerStates& states, bool grey) {
    grey_ = grey;
    // Counts outside 0..CPU_MAX_LEVELS are clamped, so levels_ is never overrun and any levels
    // past the clamp are ignored.
    levelCount_ = std::clamp(levelCount, 0, CPU_MAX_LEVELS);
    for (int i = 0; i < levelCount_; ++i) {
        levels_[i] = levels[i];
    }
    hasAlpha_ = hasAlpha;
    addressU_ = states[D3DSAMP_ADDRESSU];
    addressV_ = states[D3DSAMP_ADDRESSV];
    magLinear_ = states[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
    minLinear_ = states[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR;
    // With a single level there is nothing to choose between, so the mip filter is dropped; this
    // also keeps sample() and the trilinear span paths off level 1.
    mipFilter_ = levelCount_ > 1 ? states[D3DSAMP_MIPFILTER] : DWORD(D3DTEXF_NONE);
    // A level of detail is needed either to pick a mip level or to decide between the
    // magnification and minification filters. When both filters match and there is no mip filter,
    // level 0 with that filter serves every footprint.
    needsLevel_ = mipFilter_ != D3DTEXF_NONE || magLinear_ != minLinear_;
}

void CpuTextureUnit::texel(const CpuLevel& level, int x, int y, float rgba[4]) const {
    // D3DCOLOR packs alpha, red, green and blue from the high byte down; x and y must already lie
    // inside the level.
    const std::uint32_t c = level.pixels[std::size_t(y) * std::size_t(level.width) + x];
    rgba[0] = float((c >> 16) & 0xff) * (1.0f / 255.0f);
    rgba[1] = float((c >> 8) & 0xff) * (1.0f / 255.0f);
    rgba[2] = float(c & 0xff) * (1.0f / 255.0f);
    // A picture without alpha reads as opaque whatever its top byte holds.
    rgba[3] = hasAlpha_ ? float(c >> 24) * (1.0f / 255.0f) : 1.0f;
}

// The four texels' weighted sum, channel by channel, in 0..1.
inline void CpuTextureUnit::blend4(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01,
                                   std::uint32_t t11, float a, float b, float rgba[4]) const {
    // a is the horizontal fraction towards t10 and t11, and b the vertical one towards t01 and
    // t11; the four weights sum to 1. Example: a 0.25 and b 0.5 give 0.375, 0.125, 0.375 and
    // 0.125.
    const float w00 = (1.0f - a) * (1.0f - b), w10 = a * (1.0f - b);
    const float w01 = (1.0f - a) * b, w11 = a * b;
    for (int ch = 0; ch < 3; ++ch) {
        const int shift = 16 - 8 * ch;
        rgba[ch] = (float((t00 >> shift) & 0xff) * w00 + float((t10 >> shift) & 0xff) * w10 +
                    float((t01 >> shift) & 0xff) * w01 + float((t11 >> shift) & 0xff) * w11) *
                   (1.0f / 255.0f);
    }
    rgba[3] = hasAlpha_ ? (float(t00 >> 24) * w00 + float(t10 >> 24) * w10 +
                           float(t01 >> 24) * w01 + float(t11 >> 24) * w11) *
                              (1.0f / 255.0f)
                        : 1.0f;
}

void CpuTextureUnit::sampleLevel(int index, bool linear, float u, float v, float rgba[4]) const {
    const CpuLevel& level = levels_[index];
    // u and v are scaled by each level's own size, so the same (u, v) lands on the matching place
    // of every level.
    const float x = tame(u * float(level.width));
    const float y = tame(v * float(level.height));
    if (!linear) {
        // Nearest sampling takes the texel whose square holds the point (x 2.7 reads texel 2),
        // after the address mode maps it into the level.
        texel(level, addressTexel(int(std::floor(x)), level.width, addressU_),
              addressTexel(int(std::floor(y)), level.height, addressV_), rgba);
        return;
    }
    // Subtracting a half puts texel centres on halves. For example, u 0.5 on a 4-wide level gives
    // x 2, fx 1.5, x0 1 and a 0.5, an even blend of texels 1 and 2.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float a = fx - x0f, b = fy - y0f;
    const int x0 = int(x0f), y0 = int(y0f);
    const std::uint32_t* pixels = level.pixels;
    const std::size_t width = std::size_t(level.width);
    // When all four texels are inside, the neighbours can be read from one row pointer at offsets
    // 1, width and width + 1.
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < level.width && y0 + 1 < level.height) {
        // Inside the picture: no address mode to apply.
        const std::uint32_t* row = pixels + std::size_t(y0) * width + std::size_t(x0);
        blend4(row[0], row[1], row[width], row[width + 1], a, b, rgba);
        return;
    }
    // At an edge, each of the two columns and two rows goes through the address mode separately,
    // so each axis keeps its own mode.
    const std::size_t xa = std::size_t(addressTexel(x0, level.width, addressU_));
    const std::size_t xb = std::size_t(addressTexel(x0 + 1, level.width, addressU_));
    const std::size_t ya = std::size_t(addressTexel(y0, level.height, addressV_));
    const std::size_t yb = std::size_t(addressTexel(y0 + 1, level.height, addressV_));
    blend4(pixels[ya * width + xa], pixels[ya * width + xb], pixels[yb * width + xa],
           pixels[yb * width + xb], a, b, rgba);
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
    const float lod = levelOfDetail(dudx, dvdx, dudy, dvdy);
    // A level of detail of zero or below, or NaN, magnifies: level 0 with the magnification
    // filter.
    if (!(lod > 0.0f)) {
        sampleLevel(0, magLinear_, u, v, rgba);
        return;
    }
    const int last = levelCount_ - 1;
    // Without a mip filter, minification still reads level 0, only with the minification filter.
    if (mipFilter_ == D3DTEXF_NONE) {
        sampleLevel(0, minLinear_, u, v, rgba);
    } else if (mipFilter_ == D3DTEXF_POINT) {
        // Point mips pick the nearest level, with ties going down. lod 1.5 gives ceil(2.0) - 1 =
        // 1, lod 1.6 gives ceil(2.1) - 1 = 2, and anything up to 0.5 stays on level 0.
        int level = lod <= 0.5f ? 0 : int(std::ceil(lod + 0.5f)) - 1;
        sampleLevel(std::min(level, last), minLinear_, u, v, rgba);
    } else {
        // With linear mips, lod 2.25 on four levels reads level 2 and blends in a quarter of level
        // 3. lod 5 clamps to 3 and reads level 3 alone, because between is then 0.
        const float clamped = std::min(lod, float(last));
        const int first = int(clamped);
        const float between = clamped - float(first);
        sampleLevel(first, minLinear_, u, v, rgba);
        // first < last keeps level first + 1 inside the bound levels.
        if (between > 0.0f && first < last) {
            float next[4];
            sampleLevel(first + 1, minLinear_, u, v, next);
            for (int ch = 0; ch < 4; ++ch) {
                rgba[ch] += (next[ch] - rgba[ch]) * between;
            }
        }
    }
}

// The samples of a span on the unit's paths for spans (see sampleSpan); false (nothing sampled)
// where the unit asks for a level chosen in a way these do not take.
template <typename Value>
bool sampleSpanOnSpanPaths(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                           Value (*rgba)[CPU_SPAN], unsigned channels) {
    const float* u = pixels.varying[uv];
    const float* v = pixels.varying[uv + 1];
    // Without derivatives, or when the unit never needs a level chosen, level 0 is sampled with
    // the magnification filter, as sample() does at lod 0.
    if (!pixels.hasDerivatives || !unit.needsDerivatives()) {
        if constexpr (std::is_same_v<Value, float>) {
            unit.sampleOneLevel(u, v, pixels.count, rgba, channels);  // takes every unit
            return true;
        } else {
            // The integer overload refuses units with no levels or with point magnification.
            return unit.sampleOneLevel(u, v, pixels.count, rgba, channels);
        }
    }
    // One footprint over the whole span (an affine triangle): one level of detail for all.
    bool oneFootprint = true;
    // When pixels.sameDerivatives is set the loop does not run and the span counts as one
    // footprint; otherwise every place's four derivatives must equal the first place's exactly.
    for (int i = 1; i < pixels.count && !pixels.sameDerivatives; ++i) {
        oneFootprint = oneFootprint && pixels.ddx[uv][i] == pixels.ddx[uv][0] &&
                       pixels.ddx[uv + 1][i] == pixels.ddx[uv + 1][0] &&
                       pixels.ddy[uv][i] == pixels.ddy[uv][0] &&
                       pixels.ddy[uv + 1][i] == pixels.ddy[uv + 1][0];
    }
    if (oneFootprint) {
        // Both calls return false unless the unit filters bilinearly with linear mips; sampleSpan
        // then falls back to one sample per place.
        return unit.sampleAtFootprint(u, v, pixels.count, pixels.ddx[uv][0], pixels.ddx[uv + 1][0],
                                      pixels.ddy[uv][0], pixels.ddy[uv + 1][0], rgba, channels);
    }
    return unit.sampleAtFootprints(u, v, pixels.count, pixels.ddx[uv], pixels.ddx[uv + 1],
                                   pixels.ddy[uv], pixels.ddy[uv + 1], rgba, channels);
}

void sampleSpan(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                float (*rgba)[CPU_SPAN], unsigned channels) {
    if (sampleSpanOnSpanPaths(unit, pixels, uv, rgba, channels)) {
        return;
    }
    const float* u = pixels.varying[uv];
    const float* v = pixels.varying[uv + 1];
    for (int i = 0; i < pixels.count; ++i) {
        // With sameDerivatives set, every place reads the derivatives at index 0.
        const int d = pixels.sameDerivatives ? 0 : i;
        float one[4];
        unit.sample(u[i], v[i], pixels.ddx[uv][d], pixels.ddx[uv + 1][d], pixels.ddy[uv][d],
                    pixels.ddy[uv + 1][d], one);
        // This fallback writes all four channels whatever channels asks.
        for (int ch = 0; ch < 4; ++ch) {
            rgba[ch][i] = one[ch];
        }
    }
}

bool sampleSpanValues(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                      std::uint16_t (*values)[CPU_SPAN], unsigned channels) {
    // There is no per-place integer fallback: false means nothing was written and the caller must
    // sample another way.
    return sampleSpanOnSpanPaths(unit, pixels, uv, values, channels);
}

float CpuTextureUnit::levelOfDetail(float dudx, float dvdx, float dudy, float dvdy) const {
    // log2 of the longer side of a pixel's footprint in texels.
    const float w = float(levels_[0].width), h = float(levels_[0].height);
    // These are squared lengths, in level-0 texels, of the footprint's steps along x and along y.
    // Comparing squares avoids a square root, which the 0.5 below folds into the logarithm.
    const float across = (dudx * w) * (dudx * w) + (dvdx * h) * (dvdx * h);
    const float down = (dudy * w) * (dudy * w) + (dvdy * h) * (dvdy * h);
    const float longer = std::max(across, down);
    // A footprint of a texel or less (or not a number) is magnified, on the first level as any
    // level of detail up to 0 is: no logarithm for it.
    if (!(longer > 1.0f)) {
        return 0.0f;
    }
    // 0.5 * log2 of a squared length is log2 of the length. Example: dudx 1/64 on a 256-wide level
    // is 4 texels, 16 squared, so lod is 2.
    return 0.5f * std::log2(longer);
}

float CpuTextureUnit::spanLevelOfDetail(float dudx, float dvdx, float dudy, float dvdy) const {
    // The spans of an affine triangle (a sprite) all have its one footprint, and a thread draws
    // a triangle's spans one after another: the last level found on this thread is kept, as a
    // look costs less than the logarithm. The first level's size is part of the key.
    struct Last {
        float footprint[4];
        int width, height;
        float lod;
    };
    // NaN never compares equal, so the first call on each thread always computes.
    thread_local Last last{{NAN, NAN, NAN, NAN}, 0, 0, 0.0f};
    const int width = levels_[0].width, height = levels_[0].height;
    // The cached lod depends only on the footprint and level 0's size, so textures of the same
    // size share the entry.
    if (!(dudx == last.footprint[0] && dvdx == last.footprint[1] && dudy == last.footprint[2] &&
          dvdy == last.footprint[3] && width == last.width && height == last.height)) {
        last = Last{{dudx, dvdx, dudy, dvdy}, width, height, levelOfDetail(dudx, dvdx, dudy, dvdy)};
    }
    return last.lod;
}

template <typename Value>
bool CpuTextureUnit::trilinearAtFootprint(const float* u, const float* v, int count, float dudx,
                                          float dvdx, float dudy, float dvdy,
                                          Value (*rgba)[CPU_SPAN], unsigned channels) const {
    // Only bilinear magnification and minification with linear mips take this path; anything else
    // returns false so the caller falls back.
    if (levelCount_ == 0 || !magLinear_ || !minLinear_ || mipFilter_ != D3DTEXF_LINEAR) {
        return false;
    }
    const float lod = spanLevelOfDetail(dudx, dvdx, dudy, dvdy);
    const int last = levelCount_ - 1;
    // A level of detail of 0 or below reads level 0; with both filters linear this matches
    // sample()'s magnification.
    const float clamped = lod > 0.0f ? std::min(lod, float(last)) : 0.0f;
    const int first = int(clamped);
    const float between = clamped - float(first);
    if constexpr (std::is_same_v<Value, std::uint16_t>) {
        // Both levels group by group, in integers.
        if (between > 0.0f && first < last && !samePlace(u, v, count)) {
            // between is turned into 1/32768 once, and that weight is shared by every place.
            sampleTrilinearLevels(first, mixWeight(between), u, v, count, rgba, channels);
            return true;
        }
    }
    sampleLevelSpan(first, u, v, count, rgba, channels);
    // At between 0 only one level is read; first < last keeps first + 1 inside the bound levels.
    if (between > 0.0f && first < last) {
        Value next[4][CPU_SPAN];
        sampleLevelSpan(first + 1, u, v, count, next, channels);
        for (int ch = 0; ch < 4; ++ch) {
            if ((channels & (1u << ch)) != 0) {
                // next was written only for the channels asked, so only those are mixed.
                mixLevels(rgba[ch], next[ch], between, count);
            }
        }
    }
    return true;
}

bool CpuTextureUnit::sampleAtFootprint(const float* u, const float* v, int count, float dudx,
                                       float dvdx, float dudy, float dvdy, float (*rgba)[CPU_SPAN],
                                       unsigned channels) const {
    return trilinearAtFootprint(u, v, count, dudx, dvdx, dudy, dvdy, rgba, channels);
}

bool CpuTextureUnit::sampleAtFootprint(const float* u, const float* v, int count, float dudx,
                                       float dvdx, float dudy, float dvdy,
                                       std::uint16_t (*values)[CPU_SPAN], unsigned channels) const {
    return trilinearAtFootprint(u, v, count, dudx, dvdx, dudy, dvdy, values, channels);
}

template <typename Value>
bool CpuTextureUnit::trilinearAtFootprints(const float* u, const float* v, int count,
                                           const float* dudx, const float* dvdx, const float* dudy,
                                           const float* dvdy, Value (*rgba)[CPU_SPAN],
                                           unsigned channels) const {
    if (levelCount_ == 0 || !magLinear_ || !minLinear_ || mipFilter_ != D3DTEXF_LINEAR) {
        return false;
    }
    // Each pixel's pair of levels and the blend between them, as sample() chooses them.
    const int last = levelCount_ - 1;
    int first[CPU_SPAN];
    float between[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        const float lod = levelOfDetail(dudx[i], dvdx[i], dudy[i], dvdy[i]);
        // This is the same clamp as trilinearAtFootprint, but each place computes its own level of
        // detail without the cache.
        const float clamped = lod > 0.0f ? std::min(lod, float(last)) : 0.0f;
        first[i] = int(clamped);
        between[i] = clamped - float(first[i]);
    }
    // Neighbours mostly share their levels: each run of pixels on the same pair is sampled as
    // one span on each level.
    for (int start = 0; start < count;) {
        const int level = first[start];
        int end = start + 1;
        // Runs break only where the first level changes; between may vary inside a run and is
        // applied place by place.
        while (end < count && first[end] == level) {
            ++end;
        }
        // near and far are indexed from the run's start, while rgba is indexed from the span's
        // start.
        Value near[4][CPU_SPAN], far[4][CPU_SPAN];
        bool mixed = false;
        if constexpr (std::is_same_v<Value, float>) {
            // Both levels group by group, mixed as below.
            if (level < last) {
                // Floats blend both levels in one pass, with between + start giving each place its
                // own weight; near then already holds the mixed result.
                sampleTrilinearLevels(level, between + start, u + start, v + start, end - start,
                                      near, channels);
                mixed = true;
            }
        }
        if (!mixed) {
            sampleLevelSpan(level, u + start, v + start, end - start, near, channels);
        }
        // The integer path reads the two levels separately and mixes each place with its own
        // between, rounded through mixWeight.
        if (level < last && !mixed) {
            sampleLevelSpan(level + 1, u + start, v + start, end - start, far, channels);
            for (int ch = 0; ch < 4; ++ch) {
                if ((channels & (1u << ch)) == 0) {
                    continue;
                }
                for (int i = start; i < end; ++i) {
                    rgba[ch][i] = mixLevel(near[ch][i - start], far[ch][i - start], between[i]);
                }
            }
        } else {
            // On the last level, where between is always 0, or once the floats are mixed, near is
            // copied out as it is.
            for (int ch = 0; ch < 4; ++ch) {
                if ((channels & (1u << ch)) == 0) {
                    continue;
                }
                std::copy(near[ch], near[ch] + (end - start), rgba[ch] + start);
            }
        }
        start = end;
    }
    return true;
}

bool CpuTextureUnit::sampleAtFootprints(const float* u, const float* v, int count,
                                        const float* dudx, const float* dvdx, const float* dudy,
                                        const float* dvdy, float (*rgba)[CPU_SPAN],
                                        unsigned channels) const {
    return trilinearAtFootprints(u, v, count, dudx, dvdx, dudy, dvdy, rgba, channels);
}

bool CpuTextureUnit::sampleAtFootprints(const float* u, const float* v, int count,
                                        const float* dudx, const float* dvdx, const float* dudy,
                                        const float* dvdy, std::uint16_t (*values)[CPU_SPAN],
                                        unsigned channels) const {
    return trilinearAtFootprints(u, v, count, dudx, dvdx, dudy, dvdy, values, channels);
}

template <typename Value>
void CpuTextureUnit::sampleLevelSpan(int level, const float* u, const float* v, int count,
                                     Value (*rgba)[CPU_SPAN], unsigned channels) const {
    const CpuLevel& from = levels_[std::size_t(level)];
    const BilinearSource source{from.pixels, from.width, from.height, addressU_, addressV_};
    // Without alpha in the picture, alpha is not sampled; it is filled with a full value at the
    // end.
    const unsigned asked = hasAlpha_ ? channels : channels & 0x7u;
    const unsigned sampled = sampledOfGrey(grey_, asked);
    if (samePlace(u, v, count)) {
        // One place all along (a gradient across the rows, as the sky's): one sample for all.
        sampleBilinearSpan(source, u, v, 1, sampled, rgba);
        for (int ch = 0; ch < 4; ++ch) {
            if ((sampled & (1u << ch)) != 0) {
                // Only the sampled channels are filled here; colours dropped for a grey picture
                // are copied afterwards by spreadGrey from the filled one.
                std::fill(rgba[ch] + 1, rgba[ch] + count, rgba[ch][0]);
            }
        }
    } else {
        sampleBilinearSpan(source, u, v, count, sampled, rgba);
    }
    // Spreading runs after the fill, so the copied colours cover all count places.
    spreadGrey(asked, sampled, rgba, count);
    if (!hasAlpha_ && (channels & 0x8u) != 0) {
        std::fill(rgba[3], rgba[3] + count, fullLevel(Value{}));
    }
}

template <typename Weight, typename Value>
void CpuTextureUnit::sampleTrilinearLevels(int level, Weight weight, const float* u, const float* v,
                                           int count, Value (*values)[CPU_SPAN],
                                           unsigned channels) const {
    const CpuLevel& near = levels_[std::size_t(level)];
    const CpuLevel& far = levels_[std::size_t(level) + 1];
    const unsigned asked = hasAlpha_ ? channels : channels & 0x7u;
    const unsigned sampled = sampledOfGrey(grey_, asked);
    // Unlike sampleLevelSpan, there is no shortcut here for a span of one place.
    sampleTrilinearSpan(BilinearSource{near.pixels, near.width, near.height, addressU_, addressV_},
                        BilinearSource{far.pixels, far.width, far.height, addressU_, addressV_},
                        weight, u, v, count, sampled, values);
    spreadGrey(asked, sampled, values, count);
    if (!hasAlpha_ && (channels & 0x8u) != 0) {
        std::fill(values[3], values[3] + count, fullLevel(Value{}));
    }
}

void CpuTextureUnit::sampleChannels(const float* u, const float* v, int count,
                                    const float weights[4], float (*rgba)[CPU_SPAN]) const {
    // Only red, green and blue are considered: weights[3] is ignored and alpha is never sampled.
    unsigned channels = 0;
    for (int ch = 0; ch < 3; ++ch) {
        channels |= weights[ch] != 0.0f ? 1u << ch : 0u;
    }
    // This is always bilinear on level 0, whatever the unit's filters, and without the grey
    // shortcut; bilinearOneLevel says when the result matches sampleOneLevel.
    sampleBilinearSpan(firstLevel(), u, v, count, channels, rgba);
}

BilinearSource CpuTextureUnit::firstLevel() const {
    // With no levels bound, the source has null pixels and a size of zero.
    return BilinearSource{levels_[0].pixels, levels_[0].width, levels_[0].height, addressU_,
                          addressV_};
}

bool CpuTextureUnit::samplesFrom(const std::uint32_t* pixels) const {
    for (int i = 0; i < levelCount_; ++i) {
        // Only the pointers are compared, not the contents, and only among the first levelCount_
        // levels.
        if (levels_[std::size_t(i)].pixels == pixels) {
            return true;
        }
    }
    return false;
}

KESTRAVO_CPU_CLONES
void CpuTextureUnit::sampleOneLevel(const float* u, const float* v, int count,
                                    float (*rgba)[CPU_SPAN], unsigned channels) const {
    // Point magnification (or no texture) is sampled place by place through sampleLevel, as
    // sample() does at lod 0.
    if (levelCount_ == 0 || !magLinear_) {
        for (int i = 0; i < count; ++i) {
            // This path writes all four channels whatever channels asks.
            float one[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (levelCount_ != 0) {
                sampleLevel(0, false, u[i], v[i], one);
            }
            for (int ch = 0; ch < 4; ++ch) {
                rgba[ch][i] = one[ch];
            }
        }
        return;
    }
    sampleLevelSpan(0, u, v, count, rgba, channels);
}

bool CpuTextureUnit::sampleOneLevel(const float* u, const float* v, int count,
                                    std::uint16_t (*values)[CPU_SPAN], unsigned channels) const {
    if (levelCount_ == 0 || !magLinear_) {
        return false;
    }
    // Here the magnification filter is bilinear, so the integer span code can take the whole span
    // on level 0.
    sampleLevelSpan(0, u, v, count, values, channels);
    return true;
}

}  // namespace kestravo
