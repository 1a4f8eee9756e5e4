/*
 * Gives trail ring elements a drift that leaves them where they were laid.
 */
#include "particles/trail_particle.h"

namespace kestravo {

void TrailParticle::drift(const Wind*) {}

}  // namespace kestravo
