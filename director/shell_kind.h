// The kinds of shell the show programs launch, one per shell class.
#pragma once

namespace kestravo {

enum class ShellKind {
    ColourChangePeony,
    ZigzagShell,
    ColourShiftShell,
    DoubleSphereShell,
    RingedDoubleSphereShell,
    RingedSphereShell,
    QuadSphereShell,
    TripleSphereShell,
    ClusterShell,
    ShiftSpraySphereShell,
    GlitterSphereShell,
    GlitterDoubleShell,
    SpraySphereShell,
    SprayDoubleShell,
    TwoTierPeony,
    FourTierPeony,
    ThreeTierPeony,
    RingShell,
    FourColourSprayShell,
    DoubleBurstShell,
    RingChainShell,
    TwoLayerShell,
    FourLayerShell,
    ThreeLayerShell,
    CascadeShell,
};

// Whether the class takes the 0-or-1 constructor argument.
bool takesArgument(ShellKind kind);

}  // namespace kestravo
