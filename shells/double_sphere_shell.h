// Two concentric spheres along the same directions: a fast, bright outer sphere of
// colour-shifting stars in the star colour and a slower inner sphere of plain stars in one
// random palette colour, thinned by leaving out every third direction. Under the variant
// switch the outer sphere waits and then burns twice as long, and the inner one burns shorter.
#pragma once

#include "shells/colour_change_peony.h"

namespace kestravo {

class DoubleSphereShell : public ColourChangePeony {
  public:
    static constexpr StarLayer LAYERS[] = {
        {2.0f, 2.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.0f, 1.0f, VariantTiming::shortened, 0.75f, DarkStars::multiples, 3},
    };

    // Outer stars (which may blink) first, then the inner ones, one of each per direction.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;

  protected:
    // The stars of `layers` spheres of the set makeSphereDirections(2 x sizeClass +
    // finenessOffset), one of each per direction: the outer sphere of colour-shifting stars
    // (which may blink), then plain ones.
    HRESULT buildSpheres(int layers, int finenessOffset, int sizeClass, int trailClass,
                         bool blinkStars, bool flash);
};

}  // namespace kestravo
