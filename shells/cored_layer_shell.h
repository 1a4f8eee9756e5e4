// A layered shell with a small core: layers of stars along one large set of directions, then
// a small sphere of gold willow stars along its own set. The tiered peonies and the two-, three-
// and four-layer shells burst this way; each takes the sphere shell with the same number of
// layers as its parent, which sets the layers, and gives its own stars' rings and blinking and
// the speed of its core.
#pragma once

#include <span>

#include "shells/double_sphere_shell.h"
#include "shells/nested_layers.h"
#include "shells/quad_sphere_shell.h"
#include "shells/star_layers.h"
#include "shells/triple_sphere_shell.h"

namespace kestravo {

struct CoredShellPlan {
    int starTrailExtra;   // the layers' stars get rings of 2 × trailClass + this
    bool blinkOuterOnly;  // only the stars in slots below N + K (N large, K core) may blink
    float coreSpeed;      // the core flies at this times the burst speed
};

template <typename Parent>
class CoredLayerShell : public Parent {
  public:
    static constexpr LayerNesting NESTING = NESTING_OF<Parent>;
    static constexpr std::span<const StarLayer> LAYERS = NESTING.layers;
    static_assert(!LAYERS.empty(), "a cored layer shell derives from a sphere shell");

    // The core set is made first, then the large set; the directions hold the large set
    // followed by the core, and the stars the layers' stars followed by the core's.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    // The layers in order, then the core in the star colour.
    void burst(const Wind* wind, const Camera* camera) override;

    int getCoreCount() const { return coreCount; }

  protected:
    explicit CoredLayerShell(const CoredShellPlan& shellPlan) : plan(shellPlan) {}

    int coreCount = 0;

  private:
    CoredShellPlan plan;
};

extern template class CoredLayerShell<DoubleSphereShell>;
extern template class CoredLayerShell<TripleSphereShell>;
extern template class CoredLayerShell<QuadSphereShell>;

}  // namespace kestravo
