// The programs of burstel.fx for the CPU device, one function per glsl shader of the file,
// found by the blocks a pass joins into it. Each mirrors its GLSL in the same order of
// operations.
#include <algorithm>

#include "platform/cpu/vector_clones.h"
#include "resources/effects/effect_programs.h"

namespace kestravo {

namespace {

// --- vertex programs

constexpr CpuUniform SPRITE_UNIFORMS[] = {
    {"view_proj_matrix", 16}, {"world_matrix", 16}, {"pos0", 3}, {"aspect", 1}};
enum { VIEW_PROJ, WORLD, POS0, ASPECT };

// The sprite's centre in clip space; the quad's corners are offsets around it.
void spriteCentre(const CpuUniforms& u, float c[4]) {
    const float* pos0 = u[POS0];
    const float centre[4] = {pos0[0], pos0[1], pos0[2], 1.0f};
    transformRow(centre, u[VIEW_PROJ], c);
}

constexpr CpuVarying SPRITE_OUTPUTS[] = {{"texCoord0", 2}};

void spriteVS(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    float c[4], s[4];
    spriteCentre(u, c);
    transformRow(in.position, u[WORLD], s);
    const float aspect = u[ASPECT][0];
    out->position[0] = s[0] / aspect + c[0];
    out->position[1] = s[1] + c[1];
    out->position[2] = s[2] + c[2];
    out->position[3] = c[3];
    out->varyings[0] = in.texCoord0[0];
    out->varyings[1] = in.texCoord0[1];
}

constexpr CpuVarying SMOKE_OUTPUTS[] = {{"texCoord0", 2}, {"texCoord1", 2}};

void smokeVS(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    float c[4], s[4];
    spriteCentre(u, c);
    transformRow(in.position, u[WORLD], s);
    const float p[4] = {s[0] / u[ASPECT][0] + c[0], s[1] + c[1], c[2], c[3]};
    for (int i = 0; i < 4; ++i) {
        out->position[i] = p[i];
    }
    out->varyings[0] = in.texCoord0[0];
    out->varyings[1] = in.texCoord0[1];
    out->varyings[2] = 0.5f * p[0] / c[2] + 0.5f;
    out->varyings[3] = -0.5f * p[1] / c[2] + 0.5f;
}

constexpr CpuUniform LIGHT_UNIFORMS[] = {{"pos0", 3}, {"Lighthaigh", 1}, {"Lightdirect", 1}};

void lightVS(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    const float* pos0 = u[0];
    const float lightHeight = u[1][0];
    const float lightDirect = u[2][0];
    float h = pos0[1] / lightHeight;
    out->position[0] = in.position[0] * h + pos0[0] / lightDirect;
    out->position[1] = -(in.position[1] * h + pos0[2] / lightDirect);
    out->position[2] = 0.0f;
    out->position[3] = 1.0f;
    out->varyings[0] = in.texCoord0[0];
    out->varyings[1] = in.texCoord0[1];
}

constexpr CpuUniform BELT_UNIFORMS[] = {{"view_proj_matrix", 16}, {"aspect", 1}};
constexpr CpuVarying BELT_OUTPUTS[] = {{"colour0", 4}, {"texCoord0", 2}, {"level", 1}};

// Each ribbon point moves sideways, across the ribbon's direction in clip space, by its
// signed half-width.
void beltVS(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    const float* viewProj = u[0];
    const float aspect = u[1][0];
    float p0[4], p1[4];
    transformRow(in.position, viewProj, p0);
    const float normalPoint[4] = {in.normal[0], in.normal[1], in.normal[2], 1.0f};
    transformRow(normalPoint, viewProj, p1);
    float n[4], length = 0.0f;
    for (int i = 0; i < 4; ++i) {
        n[i] = p1[i] - p0[i];
        length += n[i] * n[i];
    }
    length = std::sqrt(length);
    for (float& component : n) {
        component /= length;
    }
    const float w = in.texCoord1[0];
    out->position[0] = p0[0] + -n[1] * w / aspect;
    out->position[1] = p0[1] + n[0] * w;
    out->position[2] = p0[2] + 0.0f;
    out->position[3] = p0[3] + n[3];
    for (int i = 0; i < 4; ++i) {
        out->varyings[i] = in.colour[i];
    }
    out->varyings[4] = in.texCoord0[0];
    out->varyings[5] = in.texCoord0[1];
    out->varyings[6] = in.texCoord1[1];
}

// --- fragment programs

// The brightness and colour constants of the old pixel shaders held -1..1 only.
constexpr CpuUniform SPRITE_CONSTANTS[] = {{"coronaExp", 1}, {"lightColor", 4}};
enum { CORONA_EXP, LIGHT_COLOR };

float brightness(const CpuUniforms& u) {
    return clampf(u[CORONA_EXP][0], -1.0f, 1.0f);
}

void colour(const CpuUniforms& u, float c[4]) {
    for (int i = 0; i < 4; ++i) {
        c[i] = clampf(u[LIGHT_COLOR][i], -1.0f, 1.0f);
    }
}

constexpr const char* CORONA[] = {"Corona"};
constexpr CpuVarying SPRITE_INPUTS[] = {{"texCoord0", 2}};

// The colour channels of a texture: the programs below take no texture's alpha.
constexpr unsigned COLOUR_CHANNELS = 0x7u;

// The grey sprite pictures carry their alpha in the red channel.
KESTRAVO_CPU_CLONES
void spritePS(const CpuFragmentContext& context, CpuFragments* pixels) {
    const int count = pixels->count;
    float t[4][CPU_SPAN];
    sampleSpan(*context.samplers[0], *pixels, 0, t, COLOUR_CHANNELS);
    const float k = brightness(context.uniforms);
    float c[4];
    colour(context.uniforms, c);
    for (int ch = 0; ch < 4; ++ch) {
        const float* from = t[ch == 3 ? 0 : ch];
        const float tint = c[ch];
        float* out = pixels->colour[ch];
        for (int i = 0; i < count; ++i) {
            out[i] = from[i] * k * tint;
        }
    }
}

// --- their integer forms, for spans added in 8-bit levels: samples in 1/128 of a level
// (0..32640), products in 16-bit integers, constants as fixed-point fractions; each rounds
// within a level of the float program.

// A brightness times a colour (0..1, as the float programs multiply them) as a fraction of
// 32768 (0..32768).
std::uint32_t fraction15(float factor) {
    return std::uint32_t(factor * 32768.0f + 0.5f);
}

// Levels 0..255 from values in 1/128 of a level, rounded.
std::uint16_t roundLevel(std::uint32_t value7) {
    return std::uint16_t((value7 + 64u) >> 7);
}

KESTRAVO_CPU_CLONES
bool spriteLevels(const CpuFragmentContext& context, const CpuFragments& pixels,
                  std::uint16_t (*levels)[CPU_SPAN]) {
    const int count = pixels.count;
    std::uint16_t t[4][CPU_SPAN];
    if (!sampleSpanValues(*context.samplers[0], pixels, 0, t, COLOUR_CHANNELS)) {
        return false;
    }
    const float k = brightness(context.uniforms);
    float c[4];
    colour(context.uniforms, c);
    for (int ch = 0; ch < 4; ++ch) {
        const std::uint16_t* from = t[ch == 3 ? 0 : ch];
        std::uint16_t* out = levels[ch];
        // The samples are not negative: a factor that is not above zero leaves black.
        const float factor = k * c[ch];
        if (!(factor > 0.0f)) {
            std::fill(out, out + count, std::uint16_t(0));
            continue;
        }
        const std::uint32_t f = fraction15(factor);
        for (int i = 0; i < count; ++i) {
            out[i] = roundLevel((std::uint32_t(from[i]) * f) >> 15);
        }
    }
    return true;
}

constexpr const char* SMOKE_SAMPLERS[] = {"smokSamp1", "smokSamp2"};
constexpr CpuVarying SMOKE_INPUTS[] = {{"texCoord0", 2}, {"texCoord1", 2}};

// Light shows only where the smoke cloud's picture is bright at the same place on screen.
// A channel the cloud leaves dark over the whole span (half of the pixels in a busy show), or
// that the light does not have, is zero (its product is) without sampling the light's picture.
KESTRAVO_CPU_CLONES
void smokePS(const CpuFragmentContext& context, CpuFragments* pixels) {
    const int count = pixels->count;
    float a[4][CPU_SPAN], b[4][CPU_SPAN];
    sampleSpan(*context.samplers[1], *pixels, 2, b);
    const float k = brightness(context.uniforms);
    float c[4];
    colour(context.uniforms, c);
    unsigned lit = 0;
    for (int ch = 0; ch < 4; ++ch) {
        float most = 0.0f;
        for (int i = 0; i < count; ++i) {
            most = std::max(most, b[ch][i]);
        }
        lit |= most > 0.0f && k != 0.0f && c[ch] != 0.0f ? 1u << ch : 0u;
    }
    if (lit != 0) {
        sampleSpan(*context.samplers[0], *pixels, 0, a, lit);
    }
    for (int ch = 0; ch < 4; ++ch) {
        const float tint = c[ch];
        float* out = pixels->colour[ch];
        if ((lit & (1u << ch)) == 0) {
            std::fill(out, out + count, 0.0f);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            out[i] = a[ch][i] * b[ch][i] * k * tint;
        }
    }
}

// A product of two samples in 1/128 of a level, p = a b / 16384, is in 1/65025 of full
// (255 x 255); a factor times 128 / 255 takes it back to 1/128 of a level.
KESTRAVO_CPU_CLONES
bool smokeLevels(const CpuFragmentContext& context, const CpuFragments& pixels,
                 std::uint16_t (*levels)[CPU_SPAN]) {
    const int count = pixels.count;
    const float k = brightness(context.uniforms);
    float c[4];
    colour(context.uniforms, c);
    // The channels the light brightens, then of those the ones the cloud lights.
    unsigned lit = 0;
    for (int ch = 0; ch < 4; ++ch) {
        lit |= k * c[ch] > 0.0f ? 1u << ch : 0u;
    }
    std::uint16_t a[4][CPU_SPAN], b[4][CPU_SPAN];
    if (lit != 0 && !sampleSpanValues(*context.samplers[1], pixels, 2, b, lit)) {
        return false;
    }
    for (int ch = 0; ch < 4; ++ch) {
        if ((lit & (1u << ch)) == 0) {
            continue;
        }
        std::uint16_t most = 0;
        for (int i = 0; i < count; ++i) {
            most = std::max(most, b[ch][i]);
        }
        lit &= most > 0 ? ~0u : ~(1u << ch);
    }
    if (lit != 0 && !sampleSpanValues(*context.samplers[0], pixels, 0, a, lit)) {
        return false;
    }
    for (int ch = 0; ch < 4; ++ch) {
        std::uint16_t* out = levels[ch];
        if ((lit & (1u << ch)) == 0) {
            std::fill(out, out + count, std::uint16_t(0));
            continue;
        }
        const std::uint32_t f = std::uint32_t(k * c[ch] * (65536.0f * 128.0f / 255.0f) + 0.5f);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t p = (std::uint32_t(a[ch][i]) * b[ch][i]) >> 14;
            out[i] = roundLevel((p * f) >> 16);
        }
    }
    return true;
}

constexpr CpuUniform NO_UNIFORMS[] = {{"", 0}};
constexpr CpuVarying BELT_INPUTS[] = {{"colour0", 4}, {"texCoord0", 2}, {"level", 1}};

KESTRAVO_CPU_CLONES
void beltPS(const CpuFragmentContext& context, CpuFragments* pixels) {
    const int count = pixels->count;
    float t[4][CPU_SPAN];
    sampleSpan(*context.samplers[0], *pixels, 4, t, COLOUR_CHANNELS);
    for (int i = 0; i < count; ++i) {
        const float level = clampf(pixels->varying[6][i], 0.0f, 1.0f);
        float m[4];
        for (int ch = 0; ch < 4; ++ch) {
            m[ch] = pixels->varying[ch][i] * level;
        }
        for (int ch = 0; ch < 3; ++ch) {
            pixels->colour[ch][i] = t[ch][i] * m[ch];
        }
        pixels->colour[3][i] = t[0][i] * m[3];
    }
}

}  // namespace

const CpuVertexProgram BURSTEL_VERTEX_PROGRAMS[4] = {
    {"SpriteCentre, SpriteVS", SPRITE_UNIFORMS, SPRITE_OUTPUTS, spriteVS},
    {"SpriteCentre, SmokeVS", SPRITE_UNIFORMS, SMOKE_OUTPUTS, smokeVS},
    {"LightVS", LIGHT_UNIFORMS, SPRITE_OUTPUTS, lightVS},
    {"BeltVS", BELT_UNIFORMS, BELT_OUTPUTS, beltVS},
};

const CpuFragmentProgram BURSTEL_FRAGMENT_PROGRAMS[3] = {
    {"SpriteConstants, SpritePS", SPRITE_CONSTANTS, CORONA, SPRITE_INPUTS, spritePS, spriteLevels},
    {"SpriteConstants, SmokePS", SPRITE_CONSTANTS, SMOKE_SAMPLERS, SMOKE_INPUTS, smokePS,
     smokeLevels},
    {"BeltPS", std::span<const CpuUniform>(NO_UNIFORMS, 0), CORONA, BELT_INPUTS, beltPS},
};

}  // namespace kestravo
