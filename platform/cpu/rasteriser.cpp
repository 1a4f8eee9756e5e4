#include "platform/cpu/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/cpu/level_blend.h"
#include "platform/cpu/tinted_span.h"
#include "platform/cpu/vector_clones.h"

namespace kestravo {

namespace {

// Queued triangles set up as one piece of work.
constexpr std::size_t SET_UP_PIECE = 256;
// Triangles whose bounds hold fewer pixels than this are drawn on the caller's thread alone:
// less work than waking another.
constexpr double ALONE_PIXELS = 1024.0;
// Each pixel is sampled this far right of and below its centre (see the header).
constexpr double SAMPLE_OFFSET = 1.0 / 128.0;
// A span's pixels' steps from its first, as floats (float(i) at i): read rather than converted
// in each loop over a span's values.
struct SpanSteps {
    alignas(32) float at[CPU_SPAN];
};
constexpr SpanSteps SPAN_STEPS = [] {
    SpanSteps steps{};
    for (int i = 0; i < CPU_SPAN; ++i) {
        steps.at[i] = float(i);
    }
    return steps;
}();
// Room given to the columns a triangle's corners span, for the rounding of its edges' crossings.
constexpr double COLUMN_ROOM = 1.0e-6;
// Triangles of fewer rows than this are looked at row by row when they are set up.
constexpr int FEW_ROWS = 2;

// The rows and columns of a width x height area whose pixels' sample points lie within a
// shape's bounds (first past last where none do); the columns keep a little room for the
// rounding of edges' crossings.
struct SampledBounds {
    int top, bottom;
    double firstColumn, lastColumn;
    bool empty() const { return top > bottom || firstColumn > lastColumn; }
};
__attribute__((always_inline)) inline SampledBounds sampledBounds(double top, double bottom,
                                                                  double left, double right,
                                                                  int width, int height) {
    return SampledBounds{
        std::max(0, int(std::ceil(top - SAMPLE_OFFSET))),
        std::min(height - 1, int(std::floor(bottom - SAMPLE_OFFSET))),
        std::max(0.0, std::ceil(left - SAMPLE_OFFSET - COLUMN_ROOM)),
        std::min(double(width - 1), std::floor(right - SAMPLE_OFFSET + COLUMN_ROOM)),
    };
}
// Positions snap to this fraction of a pixel.
constexpr double SNAP = 256.0;
// Clip space is cut at twice the screen's extent: what lies beyond is dropped by the
// rasteriser's own bounds, and positions stay far inside the range of an int.
constexpr float GUARD = 2.0f;
// Clipped polygons have at most the triangle's 3 corners and one more per plane.
constexpr int MAX_POLYGON = 3 + 7;

// A plane of clip space: a point p is inside when dot(p.position, plane) >= 0.
struct ClipPlane {
    float x, y, z, w;
};
constexpr ClipPlane CLIP_PLANES[] = {
    {0.0f, 0.0f, 1.0f, 0.0f},    // near: z >= 0
    {0.0f, 0.0f, -1.0f, 1.0f},   // far: z <= w
    {0.0f, 0.0f, 0.0f, 1.0f},    // w > 0 (with a tiny margin below)
    {1.0f, 0.0f, 0.0f, GUARD},   // x >= -GUARD w
    {-1.0f, 0.0f, 0.0f, GUARD},  // x <= GUARD w
    {0.0f, 1.0f, 0.0f, GUARD},   // y >= -GUARD w
    {0.0f, -1.0f, 0.0f, GUARD},  // y <= GUARD w
};
constexpr float MIN_W = 1.0e-6f;

float distanceTo(const ClipPlane& plane, const CpuVertexOut& v, bool wPlane) {
    float d = plane.x * v.position[0] + plane.y * v.position[1] + plane.z * v.position[2] +
              plane.w * v.position[3];
    return wPlane ? d - MIN_W : d;
}

// The planes a corner is outside of (bit p for CLIP_PLANES[p]), as distanceTo finds them.
unsigned outsideOf(const CpuVertexOut& v) {
    const float x = v.position[0], y = v.position[1], z = v.position[2], w = v.position[3];
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w)) {
        // The planes' zero terms add nothing to a finite distance: each is a plain sum.
        const float guard = GUARD * w;
        return unsigned(!(z >= 0.0f)) | unsigned(!(w - z >= 0.0f)) << 1 |
               unsigned(!(w - MIN_W >= 0.0f)) << 2 | unsigned(!(x + guard >= 0.0f)) << 3 |
               unsigned(!(guard - x >= 0.0f)) << 4 | unsigned(!(y + guard >= 0.0f)) << 5 |
               unsigned(!(guard - y >= 0.0f)) << 6;
    }
    unsigned outside = 0;
    for (std::size_t p = 0; p < std::size(CLIP_PLANES); ++p) {
        if (!(distanceTo(CLIP_PLANES[p], v, p == 2) >= 0.0f)) {
            outside |= 1u << p;
        }
    }
    return outside;
}

CpuVertexOut between(const CpuVertexOut& a, const CpuVertexOut& b, float t) {
    CpuVertexOut out;
    for (int i = 0; i < 4; ++i) {
        out.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
    }
    for (int i = 0; i < CPU_MAX_VARYINGS; ++i) {
        out.varyings[i] = a.varyings[i] + (b.varyings[i] - a.varyings[i]) * t;
    }
    return out;
}

// Calls each(test) with test(a, b) the comparison func asks for, so that the caller's loop is
// built once per function; nothing for ALWAYS (every value passes).
template <typename Each>
[[gnu::always_inline]] inline void withComparison(DWORD func, Each each) {
    switch (func) {
        case D3DCMP_NEVER:
            each([](float, float) { return false; });
            break;
        case D3DCMP_LESS:
            each([](float a, float b) { return a < b; });
            break;
        case D3DCMP_EQUAL:
            each([](float a, float b) { return a == b; });
            break;
        case D3DCMP_LESSEQUAL:
            each([](float a, float b) { return a <= b; });
            break;
        case D3DCMP_GREATER:
            each([](float a, float b) { return a > b; });
            break;
        case D3DCMP_NOTEQUAL:
            each([](float a, float b) { return a != b; });
            break;
        case D3DCMP_GREATEREQUAL:
            each([](float a, float b) { return a >= b; });
            break;
        default:
            break;
    }
}

// One channel of a blend factor over a span.
void blendFactors(DWORD factor, int ch, const float (*src)[CPU_SPAN], const float (*dst)[CPU_SPAN],
                  const float constant[4], int count, float* out) {
    const float* from = nullptr;
    bool inverse = false;
    switch (factor) {
        case D3DBLEND_ZERO:
            std::fill(out, out + count, 0.0f);
            return;
        case D3DBLEND_SRCCOLOR:
        case D3DBLEND_INVSRCCOLOR:
            from = src[ch];
            inverse = factor == D3DBLEND_INVSRCCOLOR;
            break;
        case D3DBLEND_SRCALPHA:
        case D3DBLEND_INVSRCALPHA:
            from = src[3];
            inverse = factor == D3DBLEND_INVSRCALPHA;
            break;
        case D3DBLEND_DESTALPHA:
        case D3DBLEND_INVDESTALPHA:
            from = dst[3];
            inverse = factor == D3DBLEND_INVDESTALPHA;
            break;
        case D3DBLEND_DESTCOLOR:
        case D3DBLEND_INVDESTCOLOR:
            from = dst[ch];
            inverse = factor == D3DBLEND_INVDESTCOLOR;
            break;
        case D3DBLEND_BLENDFACTOR:
            std::fill(out, out + count, constant[ch]);
            return;
        case D3DBLEND_INVBLENDFACTOR:
            std::fill(out, out + count, 1.0f - constant[ch]);
            return;
        default:
            std::fill(out, out + count, 1.0f);
            return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = inverse ? 1.0f - from[i] : from[i];
    }
}

// One channel of a blend operation over a span.
void combineBlend(DWORD op, const float* src, const float* sf, const float* dst, const float* df,
                  int count, float* out) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            for (int i = 0; i < count; ++i) {
                out[i] = src[i] * sf[i] - dst[i] * df[i];
            }
            break;
        case D3DBLENDOP_REVSUBTRACT:
            for (int i = 0; i < count; ++i) {
                out[i] = dst[i] * df[i] - src[i] * sf[i];
            }
            break;
        case D3DBLENDOP_MIN:
            for (int i = 0; i < count; ++i) {
                out[i] = std::min(src[i], dst[i]);
            }
            break;
        case D3DBLENDOP_MAX:
            for (int i = 0; i < count; ++i) {
                out[i] = std::max(src[i], dst[i]);
            }
            break;
        default:
            for (int i = 0; i < count; ++i) {
                out[i] = src[i] * sf[i] + dst[i] * df[i];
            }
            break;
    }
}

// The blend's kind (see level_blend.h). A reverse subtraction by ONE and ONE (the smoke puffs
// that darken) is taken so only in 8-bit levels (an integer program's); float colours take it as
// any other blend.
BlendKind blendKindOf(const CpuPixelStates& states) {
    if (!states.blend) {
        return BlendKind::Replace;
    }
    switch (states.blendOp) {
        case D3DBLENDOP_MAX:
            return BlendKind::Max;
        case D3DBLENDOP_MIN:
            return BlendKind::Min;
        case D3DBLENDOP_REVSUBTRACT:
            return states.srcBlend == D3DBLEND_ONE && states.destBlend == D3DBLEND_ONE
                       ? BlendKind::RevSubtractOne
                       : BlendKind::General;
        case D3DBLENDOP_ADD:
            return states.srcBlend == D3DBLEND_ONE && states.destBlend == D3DBLEND_ONE
                       ? BlendKind::AddOne
                       : BlendKind::General;
        default:
            return BlendKind::General;
    }
}

// Whether any of the shading's samplers asks for the pixels' derivatives (mipmapped ones).
bool needsDerivatives(const CpuShading& shading) {
    for (const CpuTextureUnit& unit : shading.samplers) {
        if (unit.needsDerivatives()) {
            return true;
        }
    }
    return false;
}

// What the fragment program reads besides its pixels: the draw's uniforms and the samplers.
CpuFragmentContext fragmentContext(const CpuShading& shading, const float* uniforms) {
    CpuFragmentContext context;
    context.uniforms = CpuUniforms{uniforms, shading.offsets.data()};
    for (int s = 0; s < CPU_MAX_SAMPLERS; ++s) {
        context.samplers[s] = &shading.samplers[std::size_t(s)];
    }
    return context;
}

// Where the program has an integer form and the blend takes 8-bit levels (a sum, the larger, the
// smaller, the source, or the target less the source), the colours can stay in integers from
// the samples to the blend.
bool takesLevels(const CpuShading& shading) {
    return shading.levels != nullptr && blendKindOf(shading.states) != BlendKind::General;
}

// Values clamped to 0..1. A loop that selects and converts to integers at once is not turned
// into vector code (the conversion must not be done where the select skips it), so each span
// is clamped in one loop and converted in the next.
void clampSpan(float* values, int count) {
    for (int i = 0; i < count; ++i) {
        float c = values[i] < 0.0f ? 0.0f : values[i];
        values[i] = c > 1.0f ? 1.0f : c;
    }
}

// Clamped values (0..1) to 8-bit channels.
void channelSpan(const float* clamped, int count, std::uint32_t* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = std::uint32_t(int(clamped[i] * 255.0f + 0.5f));
    }
}

// One value clamped to 0..1 and taken to 8 bits, as a span is.
std::uint32_t alphaLevel(float value) {
    clampSpan(&value, 1);
    std::uint32_t level = 0;
    channelSpan(&value, 1, &level);
    return level;
}

// True when every place of a span is the first one (a NaN place never is). The places step
// from the first by a multiple of one change each (start + d * i), which never runs back as i
// grows: the last is the first only when all between are.
bool onePlace(const float* u, const float* v, int count) {
    return u[count - 1] == u[0] && v[count - 1] == v[0];
}

// A tinted span that replaces the target's pixels (no blend): each texel times the tint,
// clamped and taken to 8 bits; alpha the tint's (1 where the target keeps none). A span at one
// place all along (the sky's gradient, whose rows are level) is one colour: one sample, one
// fill. Inlined, so that it is built for each clone of drawTintedSpan.
[[gnu::always_inline]] inline void replaceTintedSpan(const CpuTextureUnit& unit, const float* u,
                                                     const float* v, const float tint[4],
                                                     float alpha, bool targetAlpha,
                                                     std::uint32_t* row, int count) {
    const int sampled = onePlace(u, v, count) ? 1 : count;
    const float lit[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float texels[4][CPU_SPAN];
    unit.sampleChannels(u, v, sampled, lit, texels);
    std::uint32_t channels[3][CPU_SPAN];
    for (int ch = 0; ch < 3; ++ch) {
        float* src = texels[ch];
        for (int i = 0; i < sampled; ++i) {
            src[i] = src[i] * tint[ch];
        }
        clampSpan(src, sampled);
        channelSpan(src, sampled, channels[ch]);
    }
    const std::uint32_t high = targetAlpha ? alphaLevel(alpha) << 24 : 0xff000000u;
    if (sampled == 1) {
        std::fill(row, row + count,
                  high | channels[0][0] << 16 | channels[1][0] << 8 | channels[2][0]);
        return;
    }
    for (int i = 0; i < count; ++i) {
        row[i] = high | channels[0][i] << 16 | channels[1][i] << 8 | channels[2][i];
    }
}

// The 16-bit depths of a span (z at its first pixel, dz per pixel) and which of them pass the
// test against the stored ones (pass[i], the first count flags); false when none does. Inlined
// into drawSpan's AVX2 build.
[[gnu::always_inline]] inline bool testDepth(DWORD func, float z, float dz,
                                             const std::uint16_t* stored, int count,
                                             std::uint16_t* depth, bool* pass) {
    if (count <= 0 || count > CPU_SPAN) {
        return false;
    }
    float zs[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        zs[i] = z + dz * SPAN_STEPS.at[i];
    }
    clampSpan(zs, count);
    for (int i = 0; i < count; ++i) {
        depth[i] = std::uint16_t(int(zs[i] * 65535.0f + 0.5f));
    }
    // The comparisons in words first (every depth passes ALWAYS), then the flags as bytes and
    // an or of them all rather than a search for the first: loops of one width each, which
    // become vector code.
    std::uint32_t passed[CPU_SPAN];
    std::fill(passed, passed + count, 1u);
    withComparison(func, [&](auto test) {
        for (int i = 0; i < count; ++i) {
            passed[i] = test(float(depth[i]), float(stored[i])) ? 1u : 0u;
        }
    });
    auto* flags = reinterpret_cast<std::uint8_t*>(pass);
    std::uint32_t any = 0;
    for (int i = 0; i < count; ++i) {
        flags[i] = std::uint8_t(passed[i]);
        any |= passed[i];
    }
    return any != 0;
}

// mask[i] is cleared where alpha[i] fails the comparison with the reference. Inlined, so that
// it is built for each clone of writePixels.
[[gnu::always_inline]] inline void alphaTest(DWORD func, const float* alpha, float reference,
                                             int count, std::uint32_t* mask) {
    withComparison(func, [&](auto test) {
        for (int i = 0; i < count; ++i) {
            mask[i] &= test(alpha[i], reference) ? ~0u : 0u;
        }
    });
}

// The source in 8 bits blended into the row, where mask[i] keeps a pixel: a maximum, a
// minimum or a sum with the 8-bit target is the same in 8 bits as in floats (the sum of a whole
// number of levels rounds alike); a reverse subtraction takes the source's levels from the
// target's, down to zero. level(ch, i) is channel ch of pixel i in 0..255; one loop
// takes each pixel to its packed word; a target without alpha reads and keeps alpha 1.
// Inlined, so that it is built for each clone of writePixels and writeLevels.
template <BlendKind kind, bool targetAlpha, typename Level>
[[gnu::always_inline]] inline void blendLoop(Level level, const std::uint32_t* mask,
                                             std::uint32_t* row, int count) {
    auto blend = [](std::uint32_t c, std::uint32_t stored) {
        return kind == BlendKind::Replace          ? c
               : kind == BlendKind::AddOne         ? std::min(c + stored, 0xffu)
               : kind == BlendKind::Max            ? std::max(c, stored)
               : kind == BlendKind::RevSubtractOne ? stored - std::min(c, stored)
                                                   : std::min(c, stored);
    };
    for (int i = 0; i < count; ++i) {
        const std::uint32_t d = row[i];
        const std::uint32_t r = blend(level(0, i), (d >> 16) & 0xffu);
        const std::uint32_t g = blend(level(1, i), (d >> 8) & 0xffu);
        const std::uint32_t b = blend(level(2, i), d & 0xffu);
        const std::uint32_t a = targetAlpha ? blend(level(3, i), d >> 24) : 0xffu;
        const std::uint32_t packed = a << 24 | r << 16 | g << 8 | b;
        row[i] = (packed & mask[i]) | (d & ~mask[i]);
    }
}

// One loop for targets with alpha, one for those without.
template <BlendKind kind, typename Level>
[[gnu::always_inline]] inline void blendInto(bool targetAlpha, Level level,
                                             const std::uint32_t* mask, std::uint32_t* row,
                                             int count) {
    targetAlpha ? blendLoop<kind, true>(level, mask, row, count)
                : blendLoop<kind, false>(level, mask, row, count);
}

// Calls each(kind) with the blend kind as a constant, so that the caller's loop is built once
// per kind; nothing for BlendKind::General.
template <typename Each>
[[gnu::always_inline]] inline void withBlendKind(BlendKind kind, Each each) {
    switch (kind) {
        case BlendKind::Replace:
            each(std::integral_constant<BlendKind, BlendKind::Replace>());
            break;
        case BlendKind::AddOne:
            each(std::integral_constant<BlendKind, BlendKind::AddOne>());
            break;
        case BlendKind::Max:
            each(std::integral_constant<BlendKind, BlendKind::Max>());
            break;
        case BlendKind::Min:
            each(std::integral_constant<BlendKind, BlendKind::Min>());
            break;
        case BlendKind::RevSubtractOne:
            each(std::integral_constant<BlendKind, BlendKind::RevSubtractOne>());
            break;
        case BlendKind::General:
            break;
    }
}

// What writePixels and writeLevels share: the pass flags and the alpha test (alphaLevels(out)
// gives the alpha levels as floats) make the mask of kept pixels, blendAll(mask) blends them
// into the row and their depths are written where asked; returns the pixels written. Inlined
// into each.
template <typename AlphaLevels, typename BlendAll>
[[gnu::always_inline]] inline int writeSpan(const CpuPixelStates& states, AlphaLevels alphaLevels,
                                            BlendAll blendAll, const bool* pass,
                                            const std::uint16_t* depth, std::uint16_t* depthRow,
                                            int count) {
    // Kept pixels by masks rather than selects, which the compiler turns into vector code (the
    // flags read as bytes: a bool does not widen in vector code).
    std::uint32_t mask[CPU_SPAN];
    const auto* passed = reinterpret_cast<const std::uint8_t*>(pass);
    for (int i = 0; i < count; ++i) {
        mask[i] = 0u - std::uint32_t(passed[i]);
    }
    if (states.alphaFunc != D3DCMP_ALWAYS) {
        float alpha[CPU_SPAN];
        alphaLevels(alpha);
        alphaTest(states.alphaFunc, alpha, states.alphaRef, count, mask);
    }
    std::uint32_t written = 0;
    for (int i = 0; i < count; ++i) {
        written += mask[i] & 1u;
    }
    blendAll(mask);
    if (depthRow != nullptr) {
        for (int i = 0; i < count; ++i) {
            depthRow[i] = std::uint16_t((depth[i] & mask[i]) | (depthRow[i] & ~mask[i]));
        }
    }
    return int(written);
}

// Any other blend, in floats, channel by channel.
[[gnu::always_inline]] inline void blendGeneral(const CpuPixelStates& states, bool targetAlpha,
                                                float (*colour)[CPU_SPAN],
                                                const std::uint32_t* mask, std::uint32_t* row,
                                                int count) {
    for (int ch = 0; ch < 4; ++ch) {
        clampSpan(colour[ch], count);
    }
    float dst[4][CPU_SPAN];
    for (int ch = 0; ch < 4; ++ch) {
        const int shift = ch == 3 ? 24 : 16 - 8 * ch;
        for (int i = 0; i < count; ++i) {
            dst[ch][i] = float(int((row[i] >> shift) & 0xffu)) * (1.0f / 255.0f);
        }
    }
    if (!targetAlpha) {
        std::fill(dst[3], dst[3] + count, 1.0f);
    }
    std::uint32_t channels[4][CPU_SPAN];
    for (int ch = 0; ch < 4; ++ch) {
        float out[CPU_SPAN], sf[CPU_SPAN], df[CPU_SPAN];
        blendFactors(states.srcBlend, ch, colour, dst, states.blendFactor, count, sf);
        blendFactors(states.destBlend, ch, colour, dst, states.blendFactor, count, df);
        combineBlend(states.blendOp, colour[ch], sf, dst[ch], df, count, out);
        clampSpan(out, count);
        channelSpan(out, count, channels[ch]);
    }
    const std::uint32_t opaque = targetAlpha ? 0u : 0xff000000u;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t packed = channels[3][i] << 24 | channels[0][i] << 16 |
                                     channels[1][i] << 8 | channels[2][i] | opaque;
        row[i] = (packed & mask[i]) | (row[i] & ~mask[i]);
    }
}

}  // namespace

void CpuRasteriser::setTarget(const CpuTarget& target) {
    finish();
    target_ = target;
    areaWidth_ = target.width;
    areaHeight_ = target.height;
    if (target.depth != nullptr) {
        areaWidth_ = std::min(areaWidth_, target.depthWidth);
        areaHeight_ = std::min(areaHeight_, target.depthHeight);
    }
}

void CpuRasteriser::beginDraw(const CpuShading& shading) {
    // Everything but the uniforms, compared bit for bit.
    constexpr std::size_t before = offsetof(CpuShading, uniforms);
    constexpr std::size_t after = offsetof(CpuShading, uniforms) + sizeof shading.uniforms;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&shading);
    const auto* last = reinterpret_cast<const unsigned char*>(shadings_.data() + shadings_.size());
    if (shadings_.empty() || std::memcmp(last - sizeof shading, bytes, before) != 0 ||
        std::memcmp(last - sizeof shading + after, bytes + after, sizeof shading - after) != 0) {
        shadings_.push_back(shading);
    }
    beginDraw(shading.uniforms.data(), shading.uniformFloats);
}

void CpuRasteriser::beginDraw(const float* uniforms, int count) {
    const auto floats = std::uint32_t(count);
    if (floats == uniformsCount_ && uniformsAt_ + floats <= uniforms_.size() &&
        std::memcmp(uniforms_.data() + uniformsAt_, uniforms, floats * sizeof(float)) == 0) {
        return;
    }
    uniformsAt_ = std::uint32_t(uniforms_.size());
    uniformsCount_ = floats;
    uniforms_.insert(uniforms_.end(), uniforms, uniforms + count);
}

// --- queueing, on the caller's thread

CpuVertexOut* CpuRasteriser::addVertices(std::size_t count, std::uint32_t* first) {
    const std::size_t needed = vertexCount_ + count;
    if (needed > vertexRoom_) {
        const std::size_t room = std::max({needed, 2 * vertexRoom_, std::size_t(1024)});
        std::unique_ptr<CpuVertexOut[]> grown(new CpuVertexOut[room]);
        std::copy(vertices_.get(), vertices_.get() + vertexCount_, grown.get());
        vertices_ = std::move(grown);
        vertexRoom_ = room;
    }
    *first = std::uint32_t(vertexCount_);
    vertexCount_ = needed;
    return vertices_.get() + *first;
}

void CpuRasteriser::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (target_.colour == nullptr || shadings_.empty()) {
        return;
    }
    queued_.push_back(QueuedTriangle{{a, b, c}, int(shadings_.size()) - 1, uniformsAt_});
}

// --- set-up, in pieces of the queue over the pool's threads

void CpuRasteriser::setUpPiece(int piece) {
    SetUpPiece& out = setUpPieces_[std::size_t(piece)];
    out.triangles.clear();
    out.rows.clear();
    out.pixels = 0.0;
    const std::size_t first = std::size_t(piece) * SET_UP_PIECE;
    const std::size_t end = std::min(queued_.size(), first + SET_UP_PIECE);
    // The corners of the last triangles, kept for the next ones that share them (a quad's two
    // triangles share two corners, a strip's neighbours two).
    PlacedCorner placed[PLACED_CORNERS];
    int nextPlaced = 0;
    // The slot of a corner; one not kept yet is put in a slot other than those in keep (the
    // triangle's corners found before it).
    auto corner = [&](std::uint32_t index, int varyings, unsigned keep) {
        for (int slot = 0; slot < PLACED_CORNERS; ++slot) {
            if (placed[slot].index == index && placed[slot].varyings == varyings) {
                return slot;
            }
        }
        while ((keep & (1u << nextPlaced)) != 0) {
            nextPlaced = (nextPlaced + 1) % PLACED_CORNERS;
        }
        const int slot = nextPlaced;
        nextPlaced = (nextPlaced + 1) % PLACED_CORNERS;
        PlacedCorner& p = placed[slot];
        p.index = index;
        p.varyings = varyings;
        p.outside = outsideOf(vertices_[index]);
        // Placed on the screen now only when inside every plane (otherwise clipping places
        // the corners it makes).
        p.onScreen = p.outside == 0 && place(vertices_[index], varyings, &p.screen);
        return slot;
    };
    for (std::size_t i = first; i < end; ++i) {
        const QueuedTriangle& q = queued_[i];
        const CpuShading& shading = shadings_[std::size_t(q.shading)];
        const DrawOf draw{q.shading, uniforms_.data() + q.uniforms};
        const int slotA = corner(q.corners[0], shading.varyings, 0u);
        const int slotB = corner(q.corners[1], shading.varyings, 1u << slotA);
        const int slotC = corner(q.corners[2], shading.varyings, 1u << slotA | 1u << slotB);
        const PlacedCorner& a = placed[slotA];
        const PlacedCorner& b = placed[slotB];
        const PlacedCorner& c = placed[slotC];
        // A triangle outside one plane with all three corners is dropped, one inside all of
        // them is taken as it is, the others are clipped.
        if ((a.outside & b.outside & c.outside) != 0) {
            continue;
        }
        if ((a.outside | b.outside | c.outside) != 0) {
            clip(vertices_[q.corners[0]], vertices_[q.corners[1]], vertices_[q.corners[2]], shading,
                 draw, &out);
            continue;
        }
        if (a.onScreen && b.onScreen && c.onScreen) {
            const ScreenVertex* screen[3] = {&a.screen, &b.screen, &c.screen};
            addScreenPolygon(screen, 3, shading, draw, &out);
        }
    }
    sortIntoBands((areaHeight_ + BAND_ROWS - 1) / BAND_ROWS, &out);
}

// A counting sort of the piece's triangles by the bands they reach, each band's in the order
// queued.
void CpuRasteriser::sortIntoBands(int bands, SetUpPiece* piece) {
    std::vector<std::uint32_t>& first = piece->bandFirst;
    first.assign(std::size_t(bands) + 1, 0u);
    for (const Rows& rows : piece->rows) {
        for (int b = rows.top / BAND_ROWS; b <= rows.bottom / BAND_ROWS; ++b) {
            ++first[std::size_t(b) + 1];
        }
    }
    for (int b = 0; b < bands; ++b) {
        first[std::size_t(b) + 1] += first[std::size_t(b)];
    }
    piece->inBand.resize(first[std::size_t(bands)]);
    // first[b] runs along band b's places as they are filled, ending where band b + 1's begin;
    // then each is moved up by one band.
    for (std::size_t i = 0; i < piece->rows.size(); ++i) {
        const Rows& rows = piece->rows[i];
        for (int b = rows.top / BAND_ROWS; b <= rows.bottom / BAND_ROWS; ++b) {
            piece->inBand[first[std::size_t(b)]++] = std::uint32_t(i);
        }
    }
    for (int b = bands; b > 0; --b) {
        first[std::size_t(b)] = first[std::size_t(b) - 1];
    }
    first[0] = 0;
}

void CpuRasteriser::clip(const CpuVertexOut& a, const CpuVertexOut& b, const CpuVertexOut& c,
                         const CpuShading& shading, DrawOf draw, SetUpPiece* out) const {
    CpuVertexOut polygon[MAX_POLYGON];
    polygon[0] = a;
    polygon[1] = b;
    polygon[2] = c;
    int count = 3;
    // Cut by each plane in turn (Sutherland-Hodgman), only where a corner is outside it.
    for (std::size_t p = 0; p < std::size(CLIP_PLANES) && count >= 3; ++p) {
        const bool wPlane = p == 2;
        float d[MAX_POLYGON];
        bool anyOutside = false;
        for (int i = 0; i < count; ++i) {
            d[i] = distanceTo(CLIP_PLANES[p], polygon[i], wPlane);
            anyOutside = anyOutside || !(d[i] >= 0.0f);
        }
        if (!anyOutside) {
            continue;
        }
        CpuVertexOut kept[MAX_POLYGON];
        int keptCount = 0;
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const bool inI = d[i] >= 0.0f, inJ = d[j] >= 0.0f;
            if (inI) {
                kept[keptCount++] = polygon[i];
            }
            if (inI != inJ && keptCount < MAX_POLYGON) {
                kept[keptCount++] = between(polygon[i], polygon[j], d[i] / (d[i] - d[j]));
            }
        }
        std::copy(kept, kept + keptCount, polygon);
        count = keptCount;
    }
    if (count >= 3) {
        const CpuVertexOut* corners[MAX_POLYGON];
        for (int i = 0; i < count; ++i) {
            corners[i] = &polygon[i];
        }
        addPolygon(corners, count, shading, draw, out);
    }
}

// Placing corners, setUp and drawRow are built for AVX2 too, where rounding (ceil, floor,
// nearbyint) is one instruction rather than a call or a sequence of them; the results are the
// same.
KESTRAVO_CPU_CLONES
bool CpuRasteriser::place(const CpuVertexOut& v, int varyings, ScreenVertex* s) const {
    const float q = 1.0f / v.position[3];
    const double x = (double(v.position[0] * q) + 1.0) * 0.5 * double(target_.width);
    const double y = (1.0 - double(v.position[1] * q)) * 0.5 * double(target_.height);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    s->x = std::nearbyint(x * SNAP) / SNAP;
    s->y = std::nearbyint(y * SNAP) / SNAP;
    s->z = v.position[2] * q;
    s->q = q;
    for (int k = 0; k < varyings; ++k) {
        s->v[k] = v.varyings[k];
    }
    return true;
}

void CpuRasteriser::addPolygon(const CpuVertexOut* const* vertices, int count,
                               const CpuShading& shading, DrawOf draw, SetUpPiece* out) const {
    ScreenVertex screen[MAX_POLYGON];
    const ScreenVertex* corners[MAX_POLYGON];
    for (int i = 0; i < count; ++i) {
        if (!place(*vertices[i], shading.varyings, &screen[i])) {
            return;
        }
        corners[i] = &screen[i];
    }
    addScreenPolygon(corners, count, shading, draw, out);
}

KESTRAVO_CPU_CLONES
void CpuRasteriser::addScreenPolygon(const ScreenVertex* const* screen, int count,
                                     const CpuShading& shading, DrawOf draw,
                                     SetUpPiece* out) const {
    // A polygon between two rows' or two columns' sample points covers none, nor does any of
    // its triangles (most far sprites): dropped before its area is found. The bounds are
    // set-up's own (see setUp), which each triangle inside the polygon's only narrows.
    double top = screen[0]->y, bottom = top, left = screen[0]->x, right = left;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, screen[i]->y);
        bottom = std::max(bottom, screen[i]->y);
        left = std::min(left, screen[i]->x);
        right = std::max(right, screen[i]->x);
    }
    if (sampledBounds(top, bottom, left, right, areaWidth_, areaHeight_).empty()) {
        return;
    }
    // Direct3D culls by the winding on screen (y down): CCW removes counter-clockwise
    // polygons, whose signed area here is negative.
    double area = 0.0;
    for (int i = 0; i < count; ++i) {
        const ScreenVertex& p = *screen[i];
        const ScreenVertex& n = *screen[(i + 1) % count];
        area += p.x * n.y - n.x * p.y;
    }
    if (area == 0.0 || (shading.cull == D3DCULL_CCW && area < 0.0) ||
        (shading.cull == D3DCULL_CW && area > 0.0)) {
        return;
    }
    for (int i = 1; i + 1 < count; ++i) {
        if (area > 0.0) {
            setUp(*screen[0], *screen[i], *screen[i + 1], shading.varyings, draw, out);
        } else {
            setUp(*screen[0], *screen[i + 1], *screen[i], shading.varyings, draw, out);
        }
    }
}

KESTRAVO_CPU_CLONES
void CpuRasteriser::setUp(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                          int varyings, DrawOf draw, SetUpPiece* out) const {
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(area > 0.0)) {
        return;
    }
    Triangle t;
    t.shading = draw.shading;
    t.uniforms = draw.uniforms;
    const ScreenVertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        t.x[i] = v[i]->x;
        t.y[i] = v[i]->y;
    }
    // A triangle between two rows' or two columns' sample points covers none.
    const SampledBounds bounds = sampledBounds(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}),
                                               std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}),
                                               areaWidth_, areaHeight_);
    if (bounds.empty()) {
        return;
    }
    t.top = bounds.top;
    t.bottom = bounds.bottom;
    // A triangle of a row or two (far ribbons, sparks) often covers no pixel's sample point:
    // its rows are asked now, and it is dropped, or bound by the rows it covers.
    if (t.bottom - t.top < FEW_ROWS) {
        int top = t.bottom + 1, bottom = t.top - 1;
        for (int y = t.top; y <= t.bottom; ++y) {
            int left = 0, right = 0;
            if (rowColumns(t, y, &left, &right)) {
                top = std::min(top, y);
                bottom = y;
                t.rowLeft = std::int16_t(left);
                t.rowRight = std::int16_t(right);
            }
        }
        if (top > bottom) {
            return;
        }
        if (top != bottom) {
            t.rowLeft = 0;
            t.rowRight = -1;
        }
        t.top = top;
        t.bottom = bottom;
    }
    out->pixels += (bounds.lastColumn - bounds.firstColumn + 1.0) * double(t.bottom - t.top + 1);
    t.originX = float(a.x);
    t.originY = float(a.y);
    const double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
    auto plane = [&](float va, float vb, float vc) {
        Plane p;
        p.at = va;
        p.dx = float(((double(vb) - va) * e2y - (double(vc) - va) * e1y) / area);
        p.dy = float(((double(vc) - va) * e1x - (double(vb) - va) * e2x) / area);
        return p;
    };
    t.z = plane(a.z, b.z, c.z);
    t.q = plane(a.q, b.q, c.q);
    // With one w over the triangle (sprites, screen quads) the varyings are affine.
    t.perspective = !(a.q == b.q && b.q == c.q);
    for (int k = 0; k < varyings; ++k) {
        if (t.perspective) {
            t.varyings[k] = plane(a.v[k] * a.q, b.v[k] * b.q, c.v[k] * c.q);
        } else {
            t.varyings[k] = plane(a.v[k], b.v[k], c.v[k]);
        }
    }
    out->triangles.push_back(t);
    out->rows.push_back(Rows{t.top, t.bottom});
}

// --- drawing, on the pool's threads

void CpuRasteriser::finish() {
    if (queued_.empty()) {
        vertexCount_ = 0;
        keepLastDraw();
        return;
    }
    pieces_ = int((queued_.size() + SET_UP_PIECE - 1) / SET_UP_PIECE);
    if (setUpPieces_.size() < std::size_t(pieces_)) {
        setUpPieces_.resize(std::size_t(pieces_));
    }
    auto setUpWork = [this](int piece) { setUpPiece(piece); };
    pool_->run(pieces_, setUpWork);
    double pixels = 0.0;
    for (int p = 0; p < pieces_; ++p) {
        pixels += setUpPieces_[std::size_t(p)].pixels;
    }
    const int bands = (areaHeight_ + BAND_ROWS - 1) / BAND_ROWS;
    auto work = [this](int band) { drawBand(band); };
    pool_->run(bands, work, pixels < ALONE_PIXELS);
    queued_.clear();
    vertexCount_ = 0;
    keepLastDraw();
}

// The last shading and uniforms stay, first in their lists: the draw they belong to may go on.
void CpuRasteriser::keepLastDraw() {
    if (shadings_.size() > 1) {
        shadings_.erase(shadings_.begin(), shadings_.end() - 1);
    }
    uniforms_.erase(uniforms_.begin(), uniforms_.begin() + uniformsAt_);
    uniformsAt_ = 0;
}

void CpuRasteriser::drawBand(int band) {
    const int first = band * BAND_ROWS;
    const int last = std::min(areaHeight_, first + BAND_ROWS) - 1;
    std::uint64_t written = 0;
    TintedRun run;
    auto drawRun = [&] {
        if (run.count > 0) {
            written += std::uint64_t(drawTintedRun(run, first, last));
            run.count = 0;
        }
    };
    // At most one of the run and the batch waits to be drawn at any time.
    SpanBatch batch;
    batch.clear();
    int shadingSeen = -1;
    bool batches = false;
    // The pieces in order, each in the order its triangles were queued.
    for (int p = 0; p < pieces_; ++p) {
        const SetUpPiece& piece = setUpPieces_[std::size_t(p)];
        for (std::uint32_t k = piece.bandFirst[std::size_t(band)];
             k < piece.bandFirst[std::size_t(band) + 1]; ++k) {
            const std::uint32_t i = piece.inBand[k];
            const Rows rows = piece.rows[i];
            const Triangle& triangle = piece.triangles[i];
            const CpuShading& shading = shadings_[std::size_t(triangle.shading)];
            if (joinsTintedRun(triangle, shading)) {
                written += std::uint64_t(drawBatch(&batch));
                run.triangles[run.count] = &triangle;
                run.shadings[run.count] = &shading;
                if (++run.count == MAX_TINTED_RUN) {
                    drawRun();
                }
                continue;
            }
            drawRun();
            const int from = std::max(first, rows.top);
            const int to = std::min(last, rows.bottom);
            if (triangle.shading != shadingSeen) {
                shadingSeen = triangle.shading;
                batches = batchesSpans(shading);
            }
            if (batches) {
                if (batch.shading != triangle.shading || batch.uniforms != triangle.uniforms) {
                    written += std::uint64_t(drawBatch(&batch));
                    batch.shading = triangle.shading;
                    batch.uniforms = triangle.uniforms;
                    batch.derivatives = needsDerivatives(shading);
                }
                for (int y = from; y <= to; ++y) {
                    written += std::uint64_t(batchRow(triangle, shading, y, &batch));
                }
                continue;
            }
            written += std::uint64_t(drawBatch(&batch));
            for (int y = from; y <= to; ++y) {
                written += std::uint64_t(drawRow(triangle, shading, y));
            }
        }
    }
    drawRun();
    written += std::uint64_t(drawBatch(&batch));
    written_.fetch_add(written, std::memory_order_relaxed);
}

// A texture tinted by one colour over the triangle and added (see CpuShading), read from
// elsewhere than the target: its pixels' sums do not depend on the order of the rows. One put
// in place goes span by span (drawTintedSpan).
bool CpuRasteriser::joinsTintedRun(const Triangle& t, const CpuShading& shading) const {
    if (!fusedTintedRuns_ || !shading.tintedTexture || !shading.states.blend || t.perspective ||
        shading.samplers[0].samplesFrom(target_.colour)) {
        return false;
    }
    for (int ch = 0; ch < 4; ++ch) {
        if (t.varyings[ch].dx != 0.0f || t.varyings[ch].dy != 0.0f) {
            return false;
        }
    }
    return true;
}

// The run's rows one by one (two by two), each row's triangles in the order queued: every pixel
// takes the same sums in the same order as triangle after triangle would give it, while the
// rows stay in the nearest cache (the smoke layer's three channels, each a screen quad, are one
// pass over the picture rather than three).
int CpuRasteriser::drawTintedRun(const TintedRun& run, int first, int last) {
    int written = 0;
    for (int y = first; y <= last; y += 2) {
        for (int k = 0; k < run.count; ++k) {
            const Triangle& t = *run.triangles[k];
            const CpuShading& shading = *run.shadings[k];
            int left[2] = {0, 0}, right[2] = {0, 0};
            bool covered[2] = {false, false};
            for (int r = 0; r < 2 && y + r <= last; ++r) {
                covered[r] = y + r >= t.top && y + r <= t.bottom &&
                             rowColumns(t, y + r, &left[r], &right[r]);
                written += covered[r] ? right[r] - left[r] + 1 : 0;
            }
            // Two rows share their texture samples where they can.
            TintedRow rows[2];
            if (covered[0] && covered[1] && tintedRow(t, shading, y, left[0], right[0], &rows[0]) &&
                tintedRow(t, shading, y + 1, left[1], right[1], &rows[1]) &&
                addTintedRows(rows[0], rows[1])) {
                continue;
            }
            for (int r = 0; r < 2; ++r) {
                if (!covered[r]) {
                    continue;
                }
                if (tintedRow(t, shading, y + r, left[r], right[r], &rows[r]) &&
                    addTintedRow(rows[r])) {
                    continue;
                }
                for (int x = left[r]; x <= right[r]; x += CPU_SPAN) {
                    drawTintedSpan(t, shading, y + r, x, std::min(CPU_SPAN, right[r] - x + 1));
                }
            }
        }
    }
    return written;
}

// The row's columns left..right as the vector pass takes them (see tinted_span.h); false where
// it does not take them: v changes along the row, or the runs are drawn one by one.
bool CpuRasteriser::tintedRow(const Triangle& t, const CpuShading& shading, int y, int left,
                              int right, TintedRow* row) const {
    const Plane& pu = t.varyings[4];
    const Plane& pv = t.varyings[5];
    if (!fusedTintedRuns_ || pv.dx != 0.0f) {
        return false;
    }
    row->texture = shading.samplers[0].firstLevel();
    // u and v as drawTintedSpan takes them (v the same along the row: pv.dx is 0).
    row->uAt = pu.at;
    row->du = pu.dx;
    row->uDy = pu.dy;
    row->originX = t.originX;
    row->sy = float(double(y) + SAMPLE_OFFSET) - t.originY;
    row->sampleOffset = SAMPLE_OFFSET;
    const float sx = float(double(left) + SAMPLE_OFFSET) - t.originX;
    row->v = pv.at + pv.dx * sx + pv.dy * row->sy;
    float tint[4], alpha = 0.0f;
    tintOf(t, shading, tint, &alpha, &row->factor);
    std::copy(tint, tint + 3, row->tint);
    row->alpha = target_.hasAlpha ? alphaLevel(alpha * row->factor) << 24 : 0u;
    row->maximum = shading.states.blendOp == D3DBLENDOP_MAX;
    row->pixels = target_.colour + std::size_t(y) * target_.width;
    row->left = left;
    row->right = right;
    return true;
}

// A tinted triangle's colour (the same at every pixel), its alpha in 0..1 and its blend factor.
void CpuRasteriser::tintOf(const Triangle& t, const CpuShading& shading, float tint[4],
                           float* alpha, float* factor) {
    for (int ch = 0; ch < 4; ++ch) {
        tint[ch] = t.varyings[ch].at;
    }
    *alpha = std::clamp(tint[3], 0.0f, 1.0f);
    // A maximum takes no factors.
    const CpuPixelStates& states = shading.states;
    *factor =
        states.blend && states.blendOp == D3DBLENDOP_ADD && states.srcBlend == D3DBLEND_SRCALPHA
            ? *alpha
            : 1.0f;
}

KESTRAVO_CPU_CLONES
bool CpuRasteriser::rowColumns(const Triangle& t, int y, int* left, int* right) const {
    const double sy = y + SAMPLE_OFFSET;
    double from = 0.0, to = double(areaWidth_ - 1);
    for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3;
        // Inside is where (xb - xa)(py - ya) - (yb - ya)(px - xa) >= 0.
        const double a = -(t.y[f] - t.y[e]);
        const double b = (t.x[f] - t.x[e]) * (sy - t.y[e]) + (t.y[f] - t.y[e]) * t.x[e];
        if (a > 0.0) {
            // Left edges keep the pixels on them.
            from = std::max(from, std::ceil(-b / a - SAMPLE_OFFSET));
        } else if (a < 0.0) {
            to = std::min(to, std::ceil(-b / a - SAMPLE_OFFSET) - 1.0);
        } else if (b < 0.0 || (b == 0.0 && t.x[f] < t.x[e])) {
            return false;
        }
    }
    if (from > to) {
        return false;
    }
    *left = int(from);
    *right = int(to);
    return true;
}

inline bool CpuRasteriser::drawnColumns(const Triangle& t, int y, int* left, int* right) const {
    if (t.rowLeft <= t.rowRight) {
        *left = t.rowLeft;
        *right = t.rowRight;
        return true;
    }
    return rowColumns(t, y, left, right);
}

int CpuRasteriser::drawRow(const Triangle& t, const CpuShading& shading, int y) {
    int left = 0, right = 0;
    if (!drawnColumns(t, y, &left, &right)) {
        return 0;
    }
    int written = 0;
    for (int x = left; x <= right; x += CPU_SPAN) {
        written += drawSpan(t, shading, y, x, std::min(CPU_SPAN, right - x + 1));
    }
    return written;
}

// The varyings of count pixels from (sx, sy), relative to the triangle's origin, into pixels
// from offset on, with their derivatives where asked. An affine triangle's derivatives are the
// same at every pixel: given once, at the first, unless everyPixel. Inlined into the spans'
// builds.
[[gnu::always_inline]] inline void CpuRasteriser::spanVaryings(const Triangle& t, int varyings,
                                                               float sx, float sy, int count,
                                                               bool derivatives, bool everyPixel,
                                                               CpuFragments* pixels, int offset) {
    auto at = [&](const Plane& p) { return p.at + p.dx * sx + p.dy * sy; };
    if (t.perspective) {
        const float qStart = at(t.q), qdx = t.q.dx, qdy = t.q.dy;
        // One divide per pixel, not one per varying.
        float w[CPU_SPAN];
        for (int i = 0; i < count; ++i) {
            w[i] = 1.0f / (qStart + qdx * SPAN_STEPS.at[i]);
        }
        for (int k = 0; k < varyings; ++k) {
            const Plane& p = t.varyings[k];
            const float start = at(p), dx = p.dx, dy = p.dy;
            float* value = pixels->varying[k] + offset;
            for (int i = 0; i < count; ++i) {
                value[i] = (start + dx * SPAN_STEPS.at[i]) * w[i];
            }
            if (derivatives) {
                float* ddx = pixels->ddx[k] + offset;
                float* ddy = pixels->ddy[k] + offset;
                for (int i = 0; i < count; ++i) {
                    ddx[i] = (dx - value[i] * qdx) * w[i];
                    ddy[i] = (dy - value[i] * qdy) * w[i];
                }
            }
        }
        return;
    }
    for (int k = 0; k < varyings; ++k) {
        const Plane& p = t.varyings[k];
        const float start = at(p), dx = p.dx, dy = p.dy;
        float* value = pixels->varying[k] + offset;
        for (int i = 0; i < count; ++i) {
            value[i] = start + dx * SPAN_STEPS.at[i];
        }
        const int given = everyPixel ? count : 1;
        std::fill(pixels->ddx[k] + offset, pixels->ddx[k] + offset + given, dx);
        std::fill(pixels->ddy[k] + offset, pixels->ddy[k] + offset + given, dy);
    }
}

// A shading whose pixels' colours hang only on the pixels themselves: no depth written (a later
// span's depth test reads only what was there before the batch), no texture drawn into. A
// program that colours its spans in integer levels keeps to drawSpan, where those levels go
// straight to the blend.
bool CpuRasteriser::batchesSpans(const CpuShading& shading) const {
    const CpuPixelStates& states = shading.states;
    if (!batchedSpans_ || shading.tintedTexture ||
        (states.depthTest && states.depthWrite && target_.depth != nullptr)) {
        return false;
    }
    if (takesLevels(shading)) {
        return false;
    }
    for (const CpuTextureUnit& unit : shading.samplers) {
        if (unit.samplesFrom(target_.colour)) {
            return false;
        }
    }
    return true;
}

// The row's spans as drawSpan takes them (the same places, depths and varyings), each through
// the depth test at once and into the batch, or drawn alone when longer than a batch takes.
KESTRAVO_CPU_CLONES
int CpuRasteriser::batchRow(const Triangle& t, const CpuShading& shading, int y, SpanBatch* batch) {
    int left = 0, right = 0;
    if (!drawnColumns(t, y, &left, &right)) {
        return 0;
    }
    const CpuPixelStates& states = shading.states;
    std::uint16_t* depthRow =
        target_.depth != nullptr ? target_.depth + std::size_t(y) * target_.depthWidth : nullptr;
    const bool depthTest = states.depthTest && depthRow != nullptr;
    const float sy = float(double(y) + SAMPLE_OFFSET) - t.originY;
    int written = 0;
    for (int x = left; x <= right; x += CPU_SPAN) {
        const int count = std::min(CPU_SPAN, right - x + 1);
        if (count > MAX_BATCHED_SPAN) {
            written += drawBatch(batch);
            written += drawSpan(t, shading, y, x, count);
            continue;
        }
        const BatchedSpan* before = batch->spans > 0 ? &batch->span[batch->spans - 1] : nullptr;
        int offset = before != nullptr ? before->offset + before->count : 0;
        if (offset + count > CPU_SPAN) {
            written += drawBatch(batch);
            offset = 0;
        }
        const float sx = float(double(x) + SAMPLE_OFFSET) - t.originX;
        bool* pass = batch->pass + offset;
        std::fill(pass, pass + count, true);
        if (depthTest && !testDepth(states.depthFunc, t.z.at + t.z.dx * sx + t.z.dy * sy, t.z.dx,
                                    depthRow + x, count, batch->depth + offset, pass)) {
            continue;
        }
        spanVaryings(t, shading.varyings, sx, sy, count, batch->derivatives, true, &batch->pixels,
                     offset);
        std::int8_t& lastInRow = batch->lastInRow[y % BAND_ROWS];
        for (int s = lastInRow; s >= 0 && !batch->repeats; s = batch->span[s].previous) {
            const BatchedSpan& other = batch->span[s];
            batch->repeats = other.x < x + count && x < other.x + other.count;
        }
        batch->span[batch->spans] = BatchedSpan{y, x, count, offset, lastInRow};
        lastInRow = std::int8_t(batch->spans++);
    }
    return written;
}

// The batch's pixels coloured by one call of the program, then written span by span in the
// order they came; returns the pixels written.
int CpuRasteriser::drawBatch(SpanBatch* batch) {
    if (batch->spans == 0) {
        return 0;
    }
    const CpuShading& shading = shadings_[std::size_t(batch->shading)];
    CpuFragments& pixels = batch->pixels;
    const BatchedSpan& lastSpan = batch->span[batch->spans - 1];
    pixels.count = lastSpan.offset + lastSpan.count;
    pixels.hasDerivatives = batch->derivatives;
    pixels.sameDerivatives = false;
    const CpuFragmentContext context = fragmentContext(shading, batch->uniforms);
    shading.run(context, &pixels);
    int written = 0;
    if (!batch->repeats) {
        // Each pixel once: the target's pixels side by side, written as one span.
        std::uint32_t gathered[CPU_SPAN];
        for (int s = 0; s < batch->spans; ++s) {
            const BatchedSpan& span = batch->span[s];
            const std::uint32_t* row =
                target_.colour + std::size_t(span.y) * target_.width + span.x;
            std::copy(row, row + span.count, gathered + span.offset);
        }
        written = writePixels(shading.states, pixels.colour, batch->pass, batch->depth, gathered,
                              nullptr, pixels.count);
        for (int s = 0; s < batch->spans; ++s) {
            const BatchedSpan& span = batch->span[s];
            std::copy(gathered + span.offset, gathered + span.offset + span.count,
                      target_.colour + std::size_t(span.y) * target_.width + span.x);
        }
        batch->clear();
        return written;
    }
    for (int s = 0; s < batch->spans; ++s) {
        const BatchedSpan& span = batch->span[s];
        float colour[4][CPU_SPAN];
        for (int ch = 0; ch < 4; ++ch) {
            std::copy(pixels.colour[ch] + span.offset, pixels.colour[ch] + span.offset + span.count,
                      colour[ch]);
        }
        std::uint32_t* row = target_.colour + std::size_t(span.y) * target_.width + span.x;
        written += writePixels(shading.states, colour, batch->pass + span.offset,
                               batch->depth + span.offset, row, nullptr, span.count);
    }
    batch->clear();
    return written;
}

KESTRAVO_CPU_CLONES
int CpuRasteriser::drawSpan(const Triangle& t, const CpuShading& shading, int y, int x0,
                            int count) {
    if (shading.tintedTexture && !t.perspective && t.varyings[0].dx == 0.0f &&
        t.varyings[0].dy == 0.0f && t.varyings[1].dx == 0.0f && t.varyings[1].dy == 0.0f &&
        t.varyings[2].dx == 0.0f && t.varyings[2].dy == 0.0f && t.varyings[3].dx == 0.0f &&
        t.varyings[3].dy == 0.0f) {
        return drawTintedSpan(t, shading, y, x0, count);
    }
    const CpuPixelStates& states = shading.states;
    const float sx = float(double(x0) + SAMPLE_OFFSET) - t.originX;
    const float sy = float(double(y) + SAMPLE_OFFSET) - t.originY;
    auto at = [&](const Plane& p) { return p.at + p.dx * sx + p.dy * sy; };

    // Depth test first: only the pixels that pass are shaded. Without a depth test (and so
    // without a depth write) every pixel passes and its depth is never looked at.
    bool pass[CPU_SPAN];
    std::uint16_t depth[CPU_SPAN];
    std::uint16_t* depthRow = target_.depth != nullptr
                                  ? target_.depth + std::size_t(y) * target_.depthWidth + x0
                                  : nullptr;
    const bool depthTest = states.depthTest && depthRow != nullptr;
    const bool depthWrite = depthTest && states.depthWrite;
    for (int i = 0; i < CPU_SPAN; ++i) {
        pass[i] = true;
    }
    if (depthTest && !testDepth(states.depthFunc, at(t.z), t.z.dx, depthRow, count, depth, pass)) {
        return 0;
    }

    CpuFragments pixels;
    pixels.count = count;
    const bool derivatives = needsDerivatives(shading);
    pixels.hasDerivatives = derivatives;
    pixels.sameDerivatives = !t.perspective;
    spanVaryings(t, shading.varyings, sx, sy, count, derivatives, false, &pixels, 0);

    const CpuFragmentContext context = fragmentContext(shading, t.uniforms);
    std::uint32_t* row = target_.colour + std::size_t(y) * target_.width + x0;
    if (takesLevels(shading)) {
        std::uint16_t levels[4][CPU_SPAN];
        if (shading.levels(context, pixels, levels)) {
            return writeLevels(states, levels, pass, depth, row, depthWrite ? depthRow : nullptr,
                               count);
        }
    }
    shading.run(context, &pixels);
    return writePixels(states, pixels.colour, pass, depth, row, depthWrite ? depthRow : nullptr,
                       count);
}

// A span of a texture tinted by one colour and added: the channels the colour leaves dark add
// nothing and are not touched; the others are sampled, tinted and added one by one. The same
// arithmetic as the general path, in the same order, but for the texture's places: where added,
// each pixel's come from the first column of its block of CPU_SPAN columns (as tinted rows
// take them, see TintedRow), so that they do not hang on where its span starts and rows whose
// left edge slants share them.
KESTRAVO_CPU_CLONES
int CpuRasteriser::drawTintedSpan(const Triangle& t, const CpuShading& shading, int y, int x0,
                                  int count) {
    const float sy = float(double(y) + SAMPLE_OFFSET) - t.originY;
    float tint[4], alpha = 0.0f, factor = 0.0f;
    tintOf(t, shading, tint, &alpha, &factor);
    float u[CPU_SPAN], v[CPU_SPAN];
    const Plane& pu = t.varyings[4];
    const Plane& pv = t.varyings[5];
    const bool blocks = shading.states.blend;
    // The span's first column and the column its places run from, and the same in the next
    // block, which a span not from a block's first column reaches.
    const int from = blocks ? x0 & ~(CPU_SPAN - 1) : x0;
    const int nextFrom = from + CPU_SPAN;
    auto at = [&](const Plane& p, int column) {
        const float sx = float(double(column) + SAMPLE_OFFSET) - t.originX;
        return p.at + p.dx * sx + p.dy * sy;
    };
    const float u0 = at(pu, from), v0 = at(pv, from);
    const int offset = x0 - from;
    if (x0 + count <= nextFrom) {
        // Within one block (a span put in place always is): a plain loop.
        for (int i = 0; i < count; ++i) {
            u[i] = u0 + pu.dx * float(offset + i);
            v[i] = v0 + pv.dx * float(offset + i);
        }
    } else {
        const float u1 = at(pu, nextFrom), v1 = at(pv, nextFrom);
        for (int i = 0; i < count; ++i) {
            const bool next = x0 + i >= nextFrom;
            const float step = float(x0 + i - (next ? nextFrom : from));
            u[i] = (next ? u1 : u0) + pu.dx * step;
            v[i] = (next ? v1 : v0) + pv.dx * step;
        }
    }
    std::uint32_t* row = target_.colour + std::size_t(y) * target_.width + x0;
    if (!shading.states.blend) {
        replaceTintedSpan(shading.samplers[0], u, v, tint, alpha, target_.hasAlpha, row, count);
        return count;
    }
    float texels[4][CPU_SPAN];
    shading.samplers[0].sampleChannels(u, v, count, tint, texels);
    const bool maximum = shading.states.blendOp == D3DBLENDOP_MAX;
    // Added to (or kept the larger of) the target in 8 bits: a whole number of levels rounds
    // alike.
    auto combine = [maximum](std::uint32_t source, std::uint32_t target) {
        return maximum ? std::max(source, target) : std::min(source + target, 0xffu);
    };
    for (int ch = 0; ch < 3; ++ch) {
        if (tint[ch] == 0.0f || factor == 0.0f) {
            continue;
        }
        const int shift = 16 - 8 * ch;
        const std::uint32_t keep = ~(0xffu << shift);
        float* src = texels[ch];
        for (int i = 0; i < count; ++i) {
            src[i] = src[i] * tint[ch];
        }
        clampSpan(src, count);
        for (int i = 0; i < count; ++i) {
            src[i] = src[i] * factor;
        }
        std::uint32_t added[CPU_SPAN];
        channelSpan(src, count, added);
        for (int i = 0; i < count; ++i) {
            row[i] = (row[i] & keep) | combine(added[i], (row[i] >> shift) & 0xffu) << shift;
        }
    }
    if (target_.hasAlpha) {
        const std::uint32_t added = alphaLevel(alpha * factor);
        for (int i = 0; i < count; ++i) {
            row[i] = (row[i] & 0x00ffffffu) | combine(added, row[i] >> 24) << 24;
        }
    }
    return count;
}

// The pixels' colours through the alpha test and the blend into the row (and their depth,
// when written). Plain loops over the span's arrays, which the compiler turns into vector
// code; returns the pixels written.
KESTRAVO_CPU_CLONES
int CpuRasteriser::writePixels(const CpuPixelStates& states, float (*colour)[CPU_SPAN],
                               const bool* pass, const std::uint16_t* depth, std::uint32_t* row,
                               std::uint16_t* depthRow, int count) const {
    auto alphaLevels = [&](float* alpha) __attribute__((always_inline)) {
        for (int i = 0; i < count; ++i) {
            const float low = colour[3][i] < 0.0f ? 0.0f : colour[3][i];
            alpha[i] = low > 1.0f ? 1.0f : low;
        }
        // alpha is clamped to 0..1 here, so the truncation is the floor.
        for (int i = 0; i < count; ++i) {
            alpha[i] = float(int(alpha[i] * 255.0f + 0.5f));
        }
    };
    const bool alpha = target_.hasAlpha;
    auto blendAll = [&](const std::uint32_t* mask) __attribute__((always_inline)) {
        const BlendKind kind = blendKindOf(states);
        if (kind == BlendKind::General || kind == BlendKind::RevSubtractOne) {
            blendGeneral(states, alpha, colour, mask, row, count);
            return;
        }
        // The channels are clamped first (see clampSpan), then taken to levels as they are
        // packed.
        for (int ch = 0; ch < (alpha ? 4 : 3); ++ch) {
            clampSpan(colour[ch], count);
        }
        auto level = [colour](int ch, int i) __attribute__((always_inline)) {
            return std::uint32_t(int(colour[ch][i] * 255.0f + 0.5f));
        };
        withBlendKind(
            kind, [&](auto k) __attribute__((always_inline)) {
                blendInto<decltype(k)::value>(alpha, level, mask, row, count);
            });
    };
    return writeSpan(states, alphaLevels, blendAll, pass, depth, depthRow, count);
}

KESTRAVO_CPU_CLONES
int CpuRasteriser::writeLevels(const CpuPixelStates& states,
                               const std::uint16_t (*levels)[CPU_SPAN], const bool* pass,
                               const std::uint16_t* depth, std::uint32_t* row,
                               std::uint16_t* depthRow, int count) const {
    auto alphaLevels = [&](float* alpha) __attribute__((always_inline)) {
        for (int i = 0; i < count; ++i) {
            alpha[i] = float(levels[3][i]);
        }
    };
    const bool alpha = target_.hasAlpha;
    auto blendAll = [&](const std::uint32_t* mask) __attribute__((always_inline)) {
        // In vector code where the processor has it (all of the span), in plain loops elsewhere.
        const BlendKind kind = blendKindOf(states);
        const int done = blendLevelGroups(kind, alpha, levels, mask, row, count);
        auto level = [ levels, done ](int ch, int i) __attribute__((always_inline)) {
            return std::uint32_t(levels[ch][done + i]);
        };
        withBlendKind(
            kind, [&](auto k) __attribute__((always_inline)) {
                blendInto<decltype(k)::value>(alpha, level, mask + done, row + done, count - done);
            });
    };
    return writeSpan(states, alphaLevels, blendAll, pass, depth, depthRow, count);
}

}  // namespace kestravo
