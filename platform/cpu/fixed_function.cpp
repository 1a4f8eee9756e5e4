#include "platform/cpu/fixed_function.h"

#include "platform/d3d9/d3d9.h"

namespace kestravo {

namespace {

constexpr CpuUniform VERTEX_UNIFORMS[] = {
    {"ffTransform", 16}, {"ffTargetSize", 2}, {"ffPretransformed", 1}};
constexpr CpuVarying VARYINGS[] = {{"ffColor", 4}, {"ffTexCoord", 2}};

void fixedVertex(const CpuUniforms& u, const CpuVertexIn& in, CpuVertexOut* out) {
    if (u[FF_PRETRANSFORMED][0] != 0.0f) {
        const float w = in.position[3] != 0.0f ? 1.0f / in.position[3] : 1.0f;
        const float* size = u[FF_TARGET_SIZE];
        const float ndcX = in.position[0] * 2.0f / size[0] - 1.0f;
        const float ndcY = 1.0f - in.position[1] * 2.0f / size[1];
        out->position[0] = ndcX * w;
        out->position[1] = ndcY * w;
        out->position[2] = in.position[2] * w;
        out->position[3] = w;
    } else {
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

// An argument: the texel for TEXTURE, the diffuse colour for DIFFUSE and (at stage 0) CURRENT.
inline float argument(int which, const float* texel, float diffuse, int ch) {
    return which == int(D3DTA_TEXTURE) ? texel[ch] : diffuse;
}

inline float combine(int op, float a, float b, float diffuse) {
    if (op == int(D3DTOP_SELECTARG1)) {
        return a;
    }
    if (op == int(D3DTOP_SELECTARG2)) {
        return b;
    }
    if (op == int(D3DTOP_MODULATE)) {
        return a * b;
    }
    return diffuse;
}

void fixedFragment(const CpuFragmentContext& context, CpuFragments* pixels) {
    const CpuUniforms& u = context.uniforms;
    auto state = [&](int which) { return int(u[which][0]); };
    const int colorOp = state(FF_COLOR_OP);
    if (colorOp == int(D3DTOP_DISABLE)) {
        for (int ch = 0; ch < 4; ++ch) {
            for (int i = 0; i < pixels->count; ++i) {
                pixels->colour[ch][i] = pixels->varying[ch][i];
            }
        }
        return;
    }
    const bool hasTexture = state(FF_HAS_TEXTURE) != 0;
    float texels[CPU_SPAN][4];
    if (hasTexture) {
        sampleSpan(*context.samplers[0], *pixels, 4, texels);
    }
    const int colorArg1 = state(FF_COLOR_ARG1), colorArg2 = state(FF_COLOR_ARG2);
    const int alphaOp = state(FF_ALPHA_OP);
    const int alphaArg1 = state(FF_ALPHA_ARG1), alphaArg2 = state(FF_ALPHA_ARG2);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < pixels->count; ++i) {
        const float* texel = hasTexture ? texels[i] : white;
        for (int ch = 0; ch < 3; ++ch) {
            const float diffuse = pixels->varying[ch][i];
            pixels->colour[ch][i] = combine(colorOp, argument(colorArg1, texel, diffuse, ch),
                                            argument(colorArg2, texel, diffuse, ch), diffuse);
        }
        const float diffuse = pixels->varying[3][i];
        pixels->colour[3][i] = combine(alphaOp, argument(alphaArg1, texel, diffuse, 3),
                                       argument(alphaArg2, texel, diffuse, 3), diffuse);
    }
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

bool isKnownTextureOp(DWORD op) {
    return op == D3DTOP_DISABLE || op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 ||
           op == D3DTOP_MODULATE;
}

bool isKnownTextureArg(DWORD arg) {
    return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT || arg == D3DTA_TEXTURE;
}

}  // namespace kestravo
