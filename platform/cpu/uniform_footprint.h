// Inside the CPU device: a span whose bilinear samples all read texels of one colour (a light
// map dark but for a few lights, the clamped band beyond its edges) samples as that colour at
// every place; finding so costs a look at the texels the span's places reach, far less than
// the samples.
#pragma once

#include "platform/cpu/cpu_program.h"
#include "platform/cpu/texture_sampling.h"

namespace kestravo {

// When the unit samples one level bilinearly (see CpuTextureUnit::bilinearOneLevel) and every
// texel the bilinear samples at varyings uv, uv + 1 of the span read is the same: fills
// rgba[channel][place] as sampleSpan would (the same floats) and returns true. False (nothing
// filled) otherwise, or where the texels reached are too many to look at.
bool sampleUniformSpan(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                       float (*rgba)[CPU_SPAN]);

}  // namespace kestravo
