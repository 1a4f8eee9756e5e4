// Eases a shown colour a tenth of the way towards its target each frame.
#pragma once

#include "painter/colour.h"

namespace kestravo {

inline Colour easeColour(const Colour& shown, const Colour& target) {
    return {shown.red * 0.9f + target.red * 0.1f, shown.green * 0.9f + target.green * 0.1f,
            shown.blue * 0.9f + target.blue * 0.1f, shown.alpha * 0.9f + target.alpha * 0.1f};
}

}  // namespace kestravo
