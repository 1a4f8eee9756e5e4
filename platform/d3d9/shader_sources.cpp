#include "platform/d3d9/shader_sources.h"

namespace kestravo {

// kvToClip takes a Direct3D clip position (y up, depth 0..w, pixel centres on whole numbers)
// to GL's: y is negated because every target keeps its top row in GL's row 0; depth is
// stretched to -w..w; and the picture moves by just under half a pixel, so that Direct3D's
// pixel centres land on GL's, with edges through a centre resolved the way Direct3D's
// top-left rule does.
const char* const VERTEX_PRELUDE = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inTexCoord0;
layout(location = 4) in vec2 inTexCoord1;
uniform vec2 kvPixelOffset;
vec4 kvToClip(vec4 p) {
    return vec4(p.x + p.w * kvPixelOffset.x, -p.y + p.w * kvPixelOffset.y, 2.0 * p.z - p.w, p.w);
}
#line 1
)";

// kvEmit compares the alpha as the 8-bit value the target would store, like Direct3D's
// alpha test against its 0..255 reference.
const char* const FRAGMENT_PRELUDE = R"(#version 330 core
out vec4 kvFragColor;
uniform int kvAlphaFunc;
uniform float kvAlphaRef;
void kvEmit(vec4 colour) {
    colour = clamp(colour, 0.0, 1.0);
    float a = floor(colour.a * 255.0 + 0.5);
    bool pass = true;
    if (kvAlphaFunc == 1) pass = false;
    else if (kvAlphaFunc == 2) pass = a < kvAlphaRef;
    else if (kvAlphaFunc == 3) pass = a == kvAlphaRef;
    else if (kvAlphaFunc == 4) pass = a <= kvAlphaRef;
    else if (kvAlphaFunc == 5) pass = a > kvAlphaRef;
    else if (kvAlphaFunc == 6) pass = a != kvAlphaRef;
    else if (kvAlphaFunc == 7) pass = a >= kvAlphaRef;
    if (!pass) discard;
    kvFragColor = colour;
}
#line 1
)";

// Pre-transformed vertices are pixel positions with their depth and 1/w; the others go
// through world x view x projection.
const char* const FIXED_FUNCTION_VERTEX = R"(
uniform mat4 ffTransform;
uniform int ffPretransformed;
uniform vec2 ffTargetSize;
out vec4 ffColor;
out vec2 ffTexCoord;
void main() {
    vec4 clip;
    if (ffPretransformed != 0) {
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        vec2 ndc = vec2(inPosition.x * 2.0 / ffTargetSize.x - 1.0,
                        1.0 - inPosition.y * 2.0 / ffTargetSize.y);
        clip = vec4(ndc * w, inPosition.z * w, w);
    } else {
        clip = ffTransform * vec4(inPosition.xyz, 1.0);
    }
    ffColor = inColor;
    ffTexCoord = inTexCoord0;
    gl_Position = kvToClip(clip);
}
)";

// Texture stage 0: arguments DIFFUSE (0), CURRENT (1, the diffuse colour at the first stage)
// and TEXTURE (2); operations DISABLE (1), SELECTARG1 (2), SELECTARG2 (3), MODULATE (4).
const char* const FIXED_FUNCTION_FRAGMENT = R"(
in vec4 ffColor;
in vec2 ffTexCoord;
uniform sampler2D ffTexture;
uniform int ffHasTexture;
uniform int ffColorOp;
uniform int ffColorArg1;
uniform int ffColorArg2;
uniform int ffAlphaOp;
uniform int ffAlphaArg1;
uniform int ffAlphaArg2;
vec4 argument(int which, vec4 texel) {
    return which == 2 ? texel : ffColor;
}
vec4 combine(int op, vec4 a, vec4 b) {
    if (op == 2) return a;
    if (op == 3) return b;
    if (op == 4) return a * b;
    return ffColor;
}
void main() {
    if (ffColorOp == 1) {
        kvEmit(ffColor);
        return;
    }
    vec4 texel = ffHasTexture != 0 ? texture(ffTexture, ffTexCoord) : vec4(1.0);
    vec3 rgb = combine(ffColorOp, argument(ffColorArg1, texel), argument(ffColorArg2, texel)).rgb;
    float alpha = combine(ffAlphaOp, argument(ffAlphaArg1, texel), argument(ffAlphaArg2, texel)).a;
    kvEmit(vec4(rgb, alpha));
}
)";

}  // namespace kestravo
