// Steps that the builds and bursts of many shell classes share: filling a range of the star
// array with one class of star, the star scale of a size class, and the four colours of a
// mixed-colour burst.
#pragma once

#include <array>
#include <cmath>

#include "painter/colour.h"
#include "particles/emitter.h"
#include "platform/d3d9/d3d9.h"
#include "platform/system/rand.h"

namespace kestravo {

// Fills stars[first .. end - 1] with the objects make() returns (null when out of memory) and
// gives each a ring of starTrail elements and the blinking. E_FAIL at the first failure; what
// was made stays in the array for the shell's release.
template <typename Make>
HRESULT fillStarSlots(Emitter** stars, int first, int end, int starTrail, bool blinkStars,
                      Make make) {
    for (int i = first; i < end; ++i) {
        stars[i] = make();
        if (stars[i] == nullptr || stars[i]->create(starTrail, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    return S_OK;
}

// Size and brightness of the stars: smaller shells get slightly bigger, brighter stars.
inline float starScaleFor(int sizeClass) {
    return std::pow(static_cast<float>(13 - sizeClass), 0.1f);
}

// The shell's star colour followed by three palette colours drawn in turn.
inline std::array<Colour, 4> drawFourColours(const Colour& starColour) {
    std::array<Colour, 4> colours;
    colours[0] = starColour;
    for (int k = 1; k < 4; ++k) {
        colours[k] = PickColour(rand());
    }
    return colours;
}

}  // namespace kestravo
