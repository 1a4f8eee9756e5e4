#include "director/shell_factory.h"

#include <new>

#include "particles/shell.h"

namespace kestravo {

bool takesArgument(ShellKind kind) {
    switch (kind) {
        case ShellKind::ClusterShell:
        case ShellKind::ShiftSpraySphereShell:
        case ShellKind::GlitterSphereShell:
        case ShellKind::GlitterDoubleShell:
        case ShellKind::SpraySphereShell:
        case ShellKind::SprayDoubleShell:
        case ShellKind::CascadeShell:
            return true;
        default:
            return false;
    }
}

// Adding a class is one line: replace its fallback with the class's own constructor.
Shell* makeShell(ShellKind kind, int argument) {
    (void)argument;
    switch (kind) {
        case ShellKind::ColourChangePeony:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::ZigzagShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::ColourShiftShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::DoubleSphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::RingedDoubleSphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::RingedSphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::QuadSphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::TripleSphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::ClusterShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::ShiftSpraySphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::GlitterSphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::GlitterDoubleShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::SpraySphereShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::SprayDoubleShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::TwoTierPeony:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::FourTierPeony:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::ThreeTierPeony:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::RingShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::FourColourSprayShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::DoubleBurstShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::RingChainShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::TwoLayerShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::FourLayerShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::ThreeLayerShell:
            return new (std::nothrow) Shell();  // not landed yet
        case ShellKind::CascadeShell:
            return new (std::nothrow) Shell();  // not landed yet
    }
    return nullptr;
}

}  // namespace kestravo
