// Inside the CPU device: the fixed-function stages as a vertex and a fragment program of the
// CPU device's own kind. The vertex program places pre-transformed vertices by their pixel
// position or transforms the others by world x view x projection; the fragment program is
// texture stage 0 (arguments DIFFUSE, CURRENT and TEXTURE; operations DISABLE, SELECTARG1,
// SELECTARG2 and MODULATE).
#pragma once

#include "platform/cpu/cpu_program.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

// The fixed-function uniforms, in this order: the transform (16 floats), the target's
// width and height (2), pretransformed (1: 0 or 1), then stage 0's texture presence (1), and
// COLOROP, COLORARG1, COLORARG2, ALPHAOP, ALPHAARG1, ALPHAARG2 (1 each, as floats).
enum FixedFunctionUniform {
    FF_TRANSFORM,
    FF_TARGET_SIZE,
    FF_PRETRANSFORMED,
    FF_HAS_TEXTURE,
    FF_COLOR_OP,
    FF_COLOR_ARG1,
    FF_COLOR_ARG2,
    FF_ALPHA_OP,
    FF_ALPHA_ARG1,
    FF_ALPHA_ARG2,
};

const CpuVertexProgram& fixedFunctionVertexProgram();
const CpuFragmentProgram& fixedFunctionFragmentProgram();

// True for the stage-0 states the fragment program draws as the GL device does; a state it
// does not know is refused where it is set.
bool isKnownTextureOp(DWORD op);
bool isKnownTextureArg(DWORD arg);

}  // namespace kestravo
