// Finds the CPU device's program for a shader of the effect files by its name.
#include "resources/effects/effect_programs.h"

namespace kestravo {

namespace {

template <typename Program, std::size_t N>
const Program* findIn(const Program (&table)[N], std::string_view name) {
    for (const Program& program : table) {
        if (program.name == name) {
            return &program;
        }
    }
    return nullptr;
}

}  // namespace

const CpuVertexProgram* findCpuVertexProgram(std::string_view name) {
    const CpuVertexProgram* found = findIn(BURSTEL_VERTEX_PROGRAMS, name);
    return found != nullptr ? found : findIn(MAP_VERTEX_PROGRAMS, name);
}

const CpuFragmentProgram* findCpuFragmentProgram(std::string_view name) {
    const CpuFragmentProgram* found = findIn(BURSTEL_FRAGMENT_PROGRAMS, name);
    return found != nullptr ? found : findIn(MAP_FRAGMENT_PROGRAMS, name);
}

}  // namespace kestravo
