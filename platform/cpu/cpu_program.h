// The programs the CPU device runs in place of an effect's GLSL shaders: plain C++ functions,
// one per shader, found by the shader's name (its glsl blocks as the pass lists them, e.g.
// "SpriteCentre, SpriteVS"). A vertex program turns one vertex into a Direct3D clip position
// and its outputs; a fragment program colours a run of pixels on one row of a triangle, from
// its interpolated outputs. The functions mirror the GLSL beside which they are kept, line by
// line, in single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestravo {

// Outputs a vertex program hands to its fragment program, in floats.
constexpr int CPU_MAX_VARYINGS = 8;
// Uniform floats of one program (vertex and fragment programs together).
constexpr int CPU_MAX_UNIFORM_FLOATS = 96;
// Samplers one fragment program reads.
constexpr int CPU_MAX_SAMPLERS = 4;
// Pixels a fragment program colours in one call.
constexpr int CPU_SPAN = 64;

// A uniform a program reads: its GLSL name and size (1, 2, 3, 4 or 16 floats).
struct CpuUniform {
    const char* name;
    int floats;
};

// A program's uniforms, in the order of its declaration list: u[i] is uniform i's floats (a
// matrix row by row, as SetShaderFloats was given it).
struct CpuUniforms {
    const float* block;
    const std::uint8_t* offsets;
    const float* operator[](int i) const { return block + offsets[i]; }
};

// What a vertex program reads: the elements of the vertex format (those it lacks read as
// Direct3D's defaults: colour white, the others zero; position w is 1, or the RHW of a
// pre-transformed vertex).
struct CpuVertexIn {
    float position[4];
    float normal[3];
    float colour[4];  // r, g, b, a in 0..1
    float texCoord0[2];
    float texCoord1[2];
};

struct CpuVertexOut {
    float position[4];  // Direct3D clip space: depth 0..w, y up
    float varyings[CPU_MAX_VARYINGS];
};

using CpuVertexFunction = void (*)(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out);

// A program's outputs (vertex) or inputs (fragment), by name and size in floats, in the
// order they sit in varyings[]. The device links a fragment program's inputs to the vertex
// program's outputs by name, as GLSL does.
struct CpuVarying {
    const char* name;
    int floats;
};

struct CpuVertexProgram {
    std::string_view name;
    std::span<const CpuUniform> uniforms;
    std::span<const CpuVarying> outputs;
    CpuVertexFunction run;
};

// One texture as a fragment program sees it: bound by the device to the sampler uniform, with
// the stage's sampler states.
class CpuTextureUnit;

// A run of pixels on one row: varying v of pixel i is at(v)[i]. Where a sampler picks a mip
// level the rasteriser also gives the varyings' change per pixel across (ddx) and down (ddy).
struct CpuFragments {
    int count;
    float varying[CPU_MAX_VARYINGS][CPU_SPAN];
    float ddx[CPU_MAX_VARYINGS][CPU_SPAN];
    float ddy[CPU_MAX_VARYINGS][CPU_SPAN];
    bool hasDerivatives;
    // The derivatives are the same at every pixel of the run (an affine triangle): then only
    // ddx[v][0] and ddy[v][0] are given.
    bool sameDerivatives;
    // The program's output: colour of pixel i (not yet clamped).
    float colour[4][CPU_SPAN];
};

struct CpuFragmentContext {
    CpuUniforms uniforms;
    const CpuTextureUnit* samplers[CPU_MAX_SAMPLERS];  // by the program's sampler list
};

using CpuFragmentFunction = void (*)(const CpuFragmentContext& context, CpuFragments* pixels);

// The integer form of a fragment program, for the blends that take the colour in 8-bit levels
// (added by ONE, taken away from the target by ONE, kept the larger or the smaller of, written as
// it is): each pixel's colour
// clamped to 0..1 in levels 0..255 (levels[channel][pixel]), within a level of the float
// program's rounded colour. False when it does not take the span: then the float program runs.
using CpuLevelFunction = bool (*)(const CpuFragmentContext& context, const CpuFragments& pixels,
                                  std::uint16_t (*levels)[CPU_SPAN]);

struct CpuFragmentProgram {
    std::string_view name;
    std::span<const CpuUniform> uniforms;
    std::span<const char* const> samplers;  // sampler uniform names
    std::span<const CpuVarying> inputs;
    CpuFragmentFunction run;
    CpuLevelFunction levels = nullptr;  // none: the float program always runs
};

// Channels of a sample: bit 0 red, 1 green, 2 blue, 3 alpha.
constexpr unsigned CPU_ALL_CHANNELS = 0xfu;

// The samples of a span, channel by channel (rgba[channel][pixel]): texture coordinates are
// varyings uv and uv + 1 of each pixel; the derivatives choose the mip level where the unit's
// filters ask for one. Only the channels asked for are sure to be filled.
void sampleSpan(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                float (*rgba)[CPU_SPAN], unsigned channels = CPU_ALL_CHANNELS);

// The samples of a span as sampleSpan takes them, in 1/128 of a level (0..32640), for the
// integer programs; false (nothing sampled) where the unit's filters or the span's footprints
// take a path these do not (then sampleSpan's floats are needed).
bool sampleSpanValues(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                      std::uint16_t (*values)[CPU_SPAN], unsigned channels = CPU_ALL_CHANNELS);

// GLSL's clamp for one float.
inline float clampf(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

// Direct3D's v x M, as GLSL's M * v with the matrix as SetShaderFloats was given it.
inline void transformRow(const float v[4], const float* m, float out[4]) {
    for (int c = 0; c < 4; ++c) {
        out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    }
}

// The programs of the effect files, kept beside them (resources/effects/); null when no
// program has that name.
const CpuVertexProgram* findCpuVertexProgram(std::string_view name);
const CpuFragmentProgram* findCpuFragmentProgram(std::string_view name);

}  // namespace kestravo
