/*
 * Turns a ShellKind into a new concrete shell and serves as LaunchDirector's default shell maker.
 * Allocation uses nothrow new, so running out of memory yields nullptr instead of an exception,
 * and step skips the launch when it sees nullptr. The argument reaches only the seven constructors
 * that take one, and takesArgument names the same seven kinds. The caller owns the returned shell;
 * once it is appended, the firework manager releases and deletes it.
 */
#include "director/shell_factory.h"

#include <new>

#include "particles/shell.h"
#include "shells/cascade_shell.h"
#include "shells/cluster_shell.h"
#include "shells/colour_change_peony.h"
#include "shells/colour_shift_shell.h"
#include "shells/double_burst_shell.h"
#include "shells/double_sphere_shell.h"
#include "shells/four_colour_spray_shell.h"
#include "shells/four_layer_shell.h"
#include "shells/quad_sphere_shell.h"
#include "shells/ring_chain_shell.h"
#include "shells/ring_shell.h"
#include "shells/ringed_double_sphere_shell.h"
#include "shells/ringed_sphere_shell.h"
#include "shells/spray_glitter_doubles.h"
#include "shells/spray_glitter_spheres.h"
#include "shells/three_layer_shell.h"
#include "shells/tiered_peony.h"
#include "shells/triple_sphere_shell.h"
#include "shells/two_layer_shell.h"
#include "shells/zigzag_shell.h"

namespace kestravo {

// Returns true for exactly the kinds whose case in makeShell passes the argument on; a kind added
// to one switch needs the matching change in the other.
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

// For kinds whose constructor takes no argument, the argument is ignored whatever its value.
Shell* makeShell(ShellKind kind, int argument) {
    switch (kind) {
        case ShellKind::ColourChangePeony:
            return new (std::nothrow) ColourChangePeony();
        case ShellKind::ZigzagShell:
            return new (std::nothrow) ZigzagShell();
        case ShellKind::ColourShiftShell:
            return new (std::nothrow) ColourShiftShell();
        case ShellKind::DoubleSphereShell:
            return new (std::nothrow) DoubleSphereShell();
        case ShellKind::RingedDoubleSphereShell:
            return new (std::nothrow) RingedDoubleSphereShell();
        case ShellKind::RingedSphereShell:
            return new (std::nothrow) RingedSphereShell();
        case ShellKind::QuadSphereShell:
            return new (std::nothrow) QuadSphereShell();
        case ShellKind::TripleSphereShell:
            return new (std::nothrow) TripleSphereShell();
        case ShellKind::ClusterShell:
            // The argument goes through as given; chooseShell passes 0 or 1.
            return new (std::nothrow) ClusterShell(argument);
        case ShellKind::ShiftSpraySphereShell:
            return new (std::nothrow) ShiftSpraySphereShell(argument);
        case ShellKind::GlitterSphereShell:
            return new (std::nothrow) GlitterSphereShell(argument);
        case ShellKind::GlitterDoubleShell:
            return new (std::nothrow) GlitterDoubleShell(argument);
        case ShellKind::SpraySphereShell:
            return new (std::nothrow) SpraySphereShell(argument);
        case ShellKind::SprayDoubleShell:
            return new (std::nothrow) SprayDoubleShell(argument);
        case ShellKind::TwoTierPeony:
            return new (std::nothrow) TwoTierPeony();
        case ShellKind::FourTierPeony:
            return new (std::nothrow) FourTierPeony();
        case ShellKind::ThreeTierPeony:
            return new (std::nothrow) ThreeTierPeony();
        case ShellKind::RingShell:
            return new (std::nothrow) RingShell();
        case ShellKind::FourColourSprayShell:
            return new (std::nothrow) FourColourSprayShell();
        case ShellKind::DoubleBurstShell:
            return new (std::nothrow) DoubleBurstShell();
        case ShellKind::RingChainShell:
            return new (std::nothrow) RingChainShell();
        case ShellKind::TwoLayerShell:
            return new (std::nothrow) TwoLayerShell();
        case ShellKind::FourLayerShell:
            return new (std::nothrow) FourLayerShell();
        case ShellKind::ThreeLayerShell:
            return new (std::nothrow) ThreeLayerShell();
        case ShellKind::CascadeShell:
            return new (std::nothrow) CascadeShell(argument);
    }
    // Reached only by a ShellKind value with no case above, such as a value cast from an integer;
    // the caller then gets no shell.
    return nullptr;
}

}  // namespace kestravo
