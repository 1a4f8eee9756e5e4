// Steps that the builds and bursts of many shell classes share: the star slots and star scale
// that every burst uses, and the four colours of a mixed-colour burst.
#pragma once

#include <array>

#include "painter/colour.h"
#include "particles/burst_steps.h"
#include "particles/star_slots.h"
#include "platform/system/rand.h"

namespace kestravo {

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
