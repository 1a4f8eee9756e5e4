// The programs of map.fx for the CPU device, one function per glsl shader of the file, found
// by the blocks a pass joins into it. Each mirrors its GLSL in the same order of operations.
#include <algorithm>
#include <cmath>

#include "platform/cpu/uniform_footprint.h"
#include "platform/cpu/vector_clones.h"
#include "resources/effects/effect_programs.h"

namespace kestravo {

namespace {

// --- vertex programs

constexpr CpuUniform MAP_VERTEX_UNIFORMS[] = {
    {"mWVP", 16}, {"vEye", 4}, {"vFog", 4}, {"lightdirect", 1}};
constexpr CpuUniform DISC_VERTEX_UNIFORMS[] = {
    {"mWVP", 16}, {"vEye", 4}, {"vFog", 4}, {"lightdirect", 1}, {"flow", 1}};
enum { WVP, EYE, FOG, LIGHT_DIRECT, FLOW };

// The fog factor (1 clear, 0 pure fog colour) and the point's place in the light map.
void placeOnGround(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    transformRow(in.position, u[WVP], out->position);
    float squares = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float d = in.position[i] - u[EYE][i];
        squares += d * d;
    }
    const float dist = std::sqrt(squares);
    out->varyings[2] = clampf(u[FOG][0] + u[FOG][1] * dist, 0.0f, 1.0f);
    const float lightDirect = u[LIGHT_DIRECT][0];
    out->varyings[0] = in.position[0] / lightDirect + 0.5f;
    out->varyings[1] = in.position[2] / lightDirect + 0.5f;
}

constexpr CpuVarying MAP_VARYINGS[] = {{"lightCoord", 2}, {"fog", 1}, {"texCoord0", 2}};

void mapVS(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    placeOnGround(u, in, out);
    out->varyings[3] = in.texCoord0[0];
    out->varyings[4] = in.texCoord0[1];
}

constexpr CpuVarying DISC_VARYINGS[] = {
    {"lightCoord", 2}, {"fog", 1}, {"noiseCoord0", 2}, {"noiseCoord1", 2}};

// Two layers of the noise picture at their own scales, scrolling with the flow; the second is
// mirrored in z.
void discVS(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    placeOnGround(u, in, out);
    const float lightDirect = u[LIGHT_DIRECT][0];
    const float flow = u[FLOW][0];
    const float q[2] = {in.position[0] / lightDirect, in.position[2] / lightDirect};
    out->varyings[3] = 15.0f * q[0] + 3.0f * flow;
    out->varyings[4] = 15.0f * q[1] + 3.0f * flow;
    out->varyings[5] = 20.0f * q[0] + flow;
    out->varyings[6] = -20.0f * q[1] + flow;
}

// --- fragment programs

constexpr CpuUniform GROUND_PIXEL_UNIFORMS[] = {{"fogC", 4}};
constexpr const char* MAP_SAMPLERS[] = {"mapSamp1", "mapSamp2"};

// One sample of each pixel of a span, channel by channel.
using Samples = float[4][CPU_SPAN];

// The product of the samples, faded towards the fog colour as the fog factor falls, channel by
// channel: one loop a channel, which the compiler turns into vector code. Inlined, so that it
// is built for each clone of the programs.
template <int samples>
[[gnu::always_inline]] inline void fogged(const CpuUniforms& u, const Samples* const* lit,
                                          CpuFragments* pixels) {
    const float* fogColour = u[0];
    const int count = pixels->count;
    float f[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        const float fog = pixels->varying[2][i];
        const float low = fog < 0.0f ? 0.0f : fog;
        f[i] = low > 1.0f ? 1.0f : low;
    }
    for (int ch = 0; ch < 4; ++ch) {
        const float fogC = fogColour[ch];
        const float* a = (*lit[0])[ch];
        const float* b = (*lit[1])[ch];
        const float* c = (*lit[samples - 1])[ch];
        float* out = pixels->colour[ch];
        for (int i = 0; i < count; ++i) {
            const float product = samples == 3 ? a[i] * b[i] * c[i] : a[i] * b[i];
            out[i] = f[i] * product + (1.0f - f[i]) * fogC;
        }
    }
}

// True when the whole span lies in pure fog (its fog factor 0 at every pixel, as over a
// triangle fogged at every corner): each pixel is then the fog colour, whatever the samples
// (0 times a sample in 0..1 is 0), and the span is filled with it without sampling.
[[gnu::always_inline]] inline bool inPureFog(const CpuUniforms& u, CpuFragments* pixels) {
    const int count = pixels->count;
    const float* fog = pixels->varying[2];
    unsigned lit = 0;
    for (int i = 0; i < count; ++i) {
        lit |= unsigned(!(fog[i] <= 0.0f));
    }
    if (lit != 0) {
        return false;
    }
    for (int ch = 0; ch < 4; ++ch) {
        std::fill(pixels->colour[ch], pixels->colour[ch] + count, u[0][ch]);
    }
    return true;
}

// The light map at lightCoord: mostly dark but for a few lights, and clamped beyond its edges,
// so that most spans reach texels of one colour.
[[gnu::always_inline]] inline void sampleLightMap(const CpuFragmentContext& context,
                                                  const CpuFragments& pixels, Samples& lit) {
    if (!sampleUniformSpan(*context.samplers[1], pixels, 0, lit)) {
        sampleSpan(*context.samplers[1], pixels, 0, lit);
    }
}

KESTRAVO_CPU_CLONES
void mapPS(const CpuFragmentContext& context, CpuFragments* pixels) {
    if (inPureFog(context.uniforms, pixels)) {
        return;
    }
    Samples a, b;
    sampleSpan(*context.samplers[0], *pixels, 3, a);
    sampleLightMap(context, *pixels, b);
    const Samples* lit[2] = {&a, &b};
    fogged<2>(context.uniforms, lit, pixels);
}

KESTRAVO_CPU_CLONES
void discPS(const CpuFragmentContext& context, CpuFragments* pixels) {
    if (inPureFog(context.uniforms, pixels)) {
        return;
    }
    Samples a, b, c;
    sampleSpan(*context.samplers[0], *pixels, 3, a);
    sampleLightMap(context, *pixels, b);
    sampleSpan(*context.samplers[0], *pixels, 5, c);
    const Samples* lit[3] = {&a, &b, &c};
    fogged<3>(context.uniforms, lit, pixels);
}

}  // namespace

const CpuVertexProgram MAP_VERTEX_PROGRAMS[2] = {
    {"GroundVertex, MapVS", MAP_VERTEX_UNIFORMS, MAP_VARYINGS, mapVS},
    {"GroundVertex, DiscVS", DISC_VERTEX_UNIFORMS, DISC_VARYINGS, discVS},
};

const CpuFragmentProgram MAP_FRAGMENT_PROGRAMS[2] = {
    {"GroundPixel, MapPS", GROUND_PIXEL_UNIFORMS, MAP_SAMPLERS, MAP_VARYINGS, mapPS},
    {"GroundPixel, DiscPS", GROUND_PIXEL_UNIFORMS, MAP_SAMPLERS, DISC_VARYINGS, discPS},
};

}  // namespace kestravo
