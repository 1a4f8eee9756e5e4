// The CPU device's programs for the effect files of this folder, one table per file.
#pragma once

#include "platform/cpu/cpu_program.h"

namespace kestravo {

extern const CpuVertexProgram BURSTEL_VERTEX_PROGRAMS[4];
extern const CpuFragmentProgram BURSTEL_FRAGMENT_PROGRAMS[3];
extern const CpuVertexProgram MAP_VERTEX_PROGRAMS[2];
extern const CpuFragmentProgram MAP_FRAGMENT_PROGRAMS[2];

}  // namespace kestravo
