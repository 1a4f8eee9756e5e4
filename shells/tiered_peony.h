// Peonies in tiers: nested layers of stars along one large set of directions around a small
// core of gold willow stars. The outer tiers are fast and bright in the star colour; the inner
// ones fly slower, each in its own palette colour, with some stars left dark. Under the
// variant switch the outermost tier holds back and then burns twice as long, and the middle
// tiers are delayed in steps, so that the tiers light up one after another.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

// The tiers' stars have short rings and only the outer tier's and the core's may blink; the
// more tiers, the faster the core.
constexpr CoredShellPlan tierPlan(float coreSpeed) {
    return {.starTrailExtra = 1, .blinkOuterOnly = true, .coreSpeed = coreSpeed};
}

class TwoTierPeony : public CoredLayerShell<DoubleSphereShell> {
  public:
    TwoTierPeony() : CoredLayerShell(tierPlan(1.5f)) {}
};

class ThreeTierPeony : public CoredLayerShell<TripleSphereShell> {
  public:
    ThreeTierPeony() : CoredLayerShell(tierPlan(2.0f)) {}
};

class FourTierPeony : public CoredLayerShell<QuadSphereShell> {
  public:
    FourTierPeony() : CoredLayerShell(tierPlan(2.5f)) {}
};

}  // namespace kestravo
