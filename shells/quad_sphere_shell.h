// Four concentric spheres along the same directions, from a fast, bright outer layer in the
// star colour to a slow, sparse core, each inner layer in its own random palette colour. Under
// the variant switch the layers are staggered in time, the core first.
#pragma once

#include "shells/triple_sphere_shell.h"

namespace kestravo {

class QuadSphereShell : public TripleSphereShell {
  public:
    static constexpr StarLayer LAYERS[] = {
        {2.5f, 4.0f, VariantTiming::waiting, 1.5f, DarkStars::none, 0},
        {1.5f, 3.0f, VariantTiming::waiting, 1.0f, DarkStars::multiples, 4},
        {1.0f, 2.0f, VariantTiming::waiting, 0.5f, DarkStars::nonMultiples, 3},
        {0.7f, 1.0f, VariantTiming::shortened, 0.4f, DarkStars::nonMultiples, 3},
    };

    // Two layers of colour-shifting stars (only the outer one may blink), then two of plain.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

}  // namespace kestravo
