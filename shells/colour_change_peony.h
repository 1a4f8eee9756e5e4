// A peony of two concentric spheres of head-only sparks: an outer, fast sphere of sparks that
// change to the star colour, and an inner, slow sphere in one random palette colour with every
// third direction left empty. The double-sphere family of shells derives from it.
#pragma once

#include "particles/shell.h"
#include "shells/star_layers.h"

namespace kestravo {

class ColourChangePeony : public Shell {
  public:
    static constexpr StarLayer LAYERS[] = {
        {1.5f, 1.0f, VariantTiming::unchanged, 0.0f, DarkStars::none, 0},
        {0.7f, 1.0f, VariantTiming::shortened, 0.65f, DarkStars::multiples, 3},
    };

    // Outer sparks (which may blink) first, then the inner ones, one of each per direction.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;

  protected:
    // The burst point, look and switches that every star of this shell's burst shares.
    BurstSource burstSource(const Wind* wind, const Camera* camera) const;
};

}  // namespace kestravo
