// Inside the platform layer only: GLSL text of the GL device. The preludes go in front of every
// program's sources (declaring the vertex attributes, kvToClip and kvEmit); the fixed-function
// program reproduces the texture stages, transforms and alpha test for draws made without a
// shader program.
#pragma once

namespace kestravo {

// Attribute places, one per vertex element.
constexpr int ATTRIBUTE_POSITION = 0;
constexpr int ATTRIBUTE_NORMAL = 1;
constexpr int ATTRIBUTE_COLOR = 2;
constexpr int ATTRIBUTE_TEXCOORD0 = 3;
constexpr int ATTRIBUTE_TEXCOORD1 = 4;

// Uniforms the preludes declare; the device sets them in every program it runs.
//   vec2 kvPixelOffset: the half-pixel shift of the current target, in clip units per w.
//   int kvAlphaFunc: D3DCMPFUNC value of the alpha test (ALWAYS when it is off).
//   float kvAlphaRef: the reference, 0..255.
extern const char* const VERTEX_PRELUDE;
extern const char* const FRAGMENT_PRELUDE;

// The fixed-function program (without preludes). Its uniforms:
//   mat4 ffTransform (world x view x projection), int ffPretransformed (XYZRHW vertices),
//   vec2 ffTargetSize, sampler2D ffTexture, int ffHasTexture, int ffColorOp, ffColorArg1,
//   ffColorArg2, ffAlphaOp, ffAlphaArg1, ffAlphaArg2 (stage 0 states).
extern const char* const FIXED_FUNCTION_VERTEX;
extern const char* const FIXED_FUNCTION_FRAGMENT;

}  // namespace kestravo
