// Three concentric spheres along the same directions: a fast, bright outer layer of
// colour-shifting stars in the star colour and two slower layers of plain stars, each in its
// own random palette colour and thinner towards the core. Under the variant switch the layers
// light up from the inside out.
#pragma once

#include "shells/double_sphere_shell.h"

namespace kestravo {

class TripleSphereShell : public DoubleSphereShell {
  public:
    static constexpr StarLayer LAYERS[] = {
        {1.7f, 4.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.0f, 3.0f, VariantTiming::waiting, 0.5f, DarkStars::multiples, 3},
        {0.6f, 1.0f, VariantTiming::shortened, 0.4f, DarkStars::nonMultiples, 2},
    };

    // The outer layer (which may blink) first, then the two inner layers.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

}  // namespace kestravo
