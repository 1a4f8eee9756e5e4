/*
 * Runs Direct3D's fixed-function stage 0 as the CPU device's own programs. fixedVertex either
 * turns pixel positions back into clip space or takes them through one 16-float transform, and
 * passes the diffuse colour and first texture coordinate on as six varyings. fixedFragment
 * combines the texture and that colour a whole span at a time. Both read one uniform list indexed
 * by FixedFunctionUniform. The ops and args arrive as floats, which fixedFragment truncates back
 * to the D3D constants.
 */
#include "platform/cpu/fixed_function.h"

#include <algorithm>

#include "platform/cpu/vector_clones.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

namespace {

// Names and float counts in FixedFunctionUniform's order. The fragment list repeats these three
// first, so the same indices reach the same floats in both programs.
constexpr CpuUniform VERTEX_UNIFORMS[] = {
    {"ffTransform", 16}, {"ffTargetSize", 2}, {"ffPretransformed", 1}};
// Varyings 0-3 are the diffuse colour and 4-5 the texture coordinate. fixedVertex writes them at
// these places and argument reads them there.
constexpr CpuVarying VARYINGS[] = {{"ffColor", 4}, {"ffTexCoord", 2}};

void fixedVertex(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    if (u[FF_PRETRANSFORMED][0] != 0.0f) {
        // Multiplying by w (the reciprocal of the given fourth component, or 1 where that is zero)
        // lets the later divide by w give back the device coordinates and z.
        const float w = in.position[3] != 0.0f ? 1.0f / in.position[3] : 1.0f;
        const float* size = u[FF_TARGET_SIZE];
        // Pixels become device coordinates, with y flipped: on a 640 x 480 target, (480, 120)
        // gives ndcX 0.5 and ndcY 0.5.
        const float ndcX = in.position[0] * 2.0f / size[0] - 1.0f;
        const float ndcY = 1.0f - in.position[1] * 2.0f / size[1];
        out->position[0] = ndcX * w;
        out->position[1] = ndcY * w;
        out->position[2] = in.position[2] * w;
        out->position[3] = w;
    } else {
        // The input's own w is ignored: the position goes through the transform as a point with w
        // 1.
        const float p[4] = {in.position[0], in.position[1], in.position[2], 1.0f};
        transformRow(p, u[FF_TRANSFORM], out->position);
    }
    for (int i = 0; i < 4; ++i) {
        out->varyings[i] = in.colour[i];
    }
    out->varyings[4] = in.texCoord0[0];
    out->varyings[5] = in.texCoord0[1];
}

constexpr CpuUniform FRAGMENT_UNIFORMS[] = {
    {"ffTransform", 16}, {"ffTargetSize", 2}, {"ffPretransformed", 1}, {"ffHasTexture", 1},
    {"ffColorOp", 1},    {"ffColorArg1", 1},  {"ffColorArg2", 1},      {"ffAlphaOp", 1},
    {"ffAlphaArg1", 1},  {"ffAlphaArg2", 1}};
constexpr const char* SAMPLERS[] = {"ffTexture"};

// One channel of an argument over the span: the texels for TEXTURE, the diffuse colour for
// DIFFUSE and (at stage 0) CURRENT.
const float* argument(int which, const float (*texels)[CPU_SPAN], const CpuFragments& pixels,
                      int ch) {
    return which == int(D3DTA_TEXTURE) ? texels[ch] : pixels.varying[ch];
}

// One channel of an operation over the span. Inlined, so that it is built for each clone of
// fixedFragment.
[[gnu::always_inline]] inline void combine(int op, int arg1, int arg2,
                                           const float (*texels)[CPU_SPAN], CpuFragments* pixels,
                                           int ch) {
    const int count = pixels->count;
    float* out = pixels->colour[ch];
    if (op == int(D3DTOP_MODULATE)) {
        const float* a = argument(arg1, texels, *pixels, ch);
        const float* b = argument(arg2, texels, *pixels, ch);
        for (int i = 0; i < count; ++i) {
            out[i] = a[i] * b[i];
        }
        return;
    }
    // Any other op, DISABLE among them, passes the diffuse through unchanged.
    const float* from = op == int(D3DTOP_SELECTARG1)   ? argument(arg1, texels, *pixels, ch)
                        : op == int(D3DTOP_SELECTARG2) ? argument(arg2, texels, *pixels, ch)
                                                       : pixels->varying[ch];
    std::copy(from, from + count, out);
}

KESTRAVO_CPU_CLONES
void fixedFragment(const CpuFragmentContext& context, CpuFragments* pixels) {
    const CpuUniforms& u = context.uniforms;
    auto state = [&](int which) { return int(u[which][0]); };
    const int colorOp = state(FF_COLOR_OP);
    float texels[4][CPU_SPAN];
    // Texels are filled only when the stage is on. With DISABLE, both combines copy the diffuse
    // and never read them.
    if (colorOp != int(D3DTOP_DISABLE)) {
        if (state(FF_HAS_TEXTURE) != 0) {
            sampleSpan(*context.samplers[0], *pixels, 4, texels);
        } else {
            for (int i = 0; i < pixels->count; ++i) {
                // Without a texture, TEXTURE reads as white, so MODULATE gives back the diffuse.
                texels[0][i] = texels[1][i] = texels[2][i] = texels[3][i] = 1.0f;
            }
        }
    }
    for (int ch = 0; ch < 3; ++ch) {
        combine(colorOp, state(FF_COLOR_ARG1), state(FF_COLOR_ARG2), texels, pixels, ch);
    }
    // A disabled colour stage disables alpha too, whatever ALPHAOP holds.
    const int alphaOp = colorOp == int(D3DTOP_DISABLE) ? colorOp : state(FF_ALPHA_OP);
    combine(alphaOp, state(FF_ALPHA_ARG1), state(FF_ALPHA_ARG2), texels, pixels, 3);
}

constexpr CpuVertexProgram VERTEX = {"fixed function", VERTEX_UNIFORMS, VARYINGS, fixedVertex};
constexpr CpuFragmentProgram FRAGMENT = {"fixed function", FRAGMENT_UNIFORMS, SAMPLERS, VARYINGS,
                                         fixedFragment};

}  // namespace

const CpuVertexProgram& fixedFunctionVertexProgram() {
    return VERTEX;
}

const CpuFragmentProgram& fixedFunctionFragmentProgram() {
    return FRAGMENT;
}

// These are the four ops combine handles; any other would fall to its diffuse copy.
bool isKnownTextureOp(DWORD op) {
    return op == D3DTOP_DISABLE || op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 ||
           op == D3DTOP_MODULATE;
}

bool isKnownTextureArg(DWORD arg) {
    return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT || arg == D3DTA_TEXTURE;
}

}  // namespace kestravo
