// Spheres of one kind of special star, started by the plain burst: spray stars trailing
// grainy puffs, spray stars that shift from a palette colour to the shell's colour, or heavy
// glitter stars leaving long drifting wakes. The colour mode is handed to every star.
#pragma once

#include <new>

#include "particles/star.h"
#include "shells/colour_shift_shell.h"
#include "shells/shell_steps.h"

namespace kestravo {

class SpraySphereShell : public ColourShiftShell {
  public:
    // The stars fly half as fast again as the plain shell's.
    explicit SpraySphereShell(int colourMode);

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;

  protected:
    // One sphere of the given fineness, a SpecialStar (made with the colour mode) along every
    // direction, each with a ring of trailClass elements.
    template <typename SpecialStar>
    HRESULT buildSphereOf(int sizeClass, int trailClass, bool blinkStars, bool flash,
                          float fineness);
    // Two spheres along the same directions: SpecialStars in slots 0 .. n - 1 and plain stars
    // with rings of innerTrail and no blinking in slots n .. 2n - 1.
    template <typename SpecialStar>
    HRESULT buildTwoSpheresOf(int sizeClass, int trailClass, bool blinkStars, bool flash,
                              float fineness, int innerTrail);
    // Starts the outer sphere at burstSpeed, then the inner one at half of it.
    void burstTwoSpheres(const Wind* wind, const Camera* camera);

    int colourMode;
};

class ShiftSpraySphereShell : public SpraySphereShell {
  public:
    explicit ShiftSpraySphereShell(int colourMode);

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
};

class GlitterSphereShell : public SpraySphereShell {
  public:
    explicit GlitterSphereShell(int colourMode);

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
};

template <typename SpecialStar>
HRESULT SpraySphereShell::buildSphereOf(int sizeClass, int trailClass, bool blinkStars, bool flash,
                                        float fineness) {
    if (prepareSphere(trailClass, fineness, 1) < 0) {
        return E_FAIL;
    }
    if (fillStarSlots(stars, 0, starCount, trailClass, blinkStars,
                      [this] { return new (std::nothrow) SpecialStar(colourMode); }) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

template <typename SpecialStar>
HRESULT SpraySphereShell::buildTwoSpheresOf(int sizeClass, int trailClass, bool blinkStars,
                                            bool flash, float fineness, int innerTrail) {
    if (prepareSphere(trailClass, fineness, 2) < 0) {
        return E_FAIL;
    }
    const int n = directionCount;
    if (fillStarSlots(stars, 0, n, trailClass, blinkStars,
                      [this] { return new (std::nothrow) SpecialStar(colourMode); }) < 0) {
        return E_FAIL;
    }
    if (fillStarSlots(stars, n, 2 * n, innerTrail, false,
                      [] { return new (std::nothrow) Star(); }) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

}  // namespace kestravo
