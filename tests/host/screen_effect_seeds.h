// Seeds that steer the host's random screen effect at a cut.
#pragma once

#include "platform/system/rand.h"

namespace kestravo::testing {

// A seed whose two draws at a cut give the wanted mode.
inline unsigned seedForMode(int mode) {
    for (unsigned seed = 1;; ++seed) {
        kestravo::srand(seed);
        kestravo::rand();
        if (kestravo::rand() % 7 == mode) {
            return seed;
        }
    }
}

}  // namespace kestravo::testing
