// back/map.bmp: the city at night seen from straight above, 320 x 320, the tower at the
// centre. Districts of lit streets at their own angles, boulevards along the district borders,
// long avenues and star squares, lit building blocks, dark parks and a river with bridges; it
// fades to black towards the edges, where the fog hides the ground anyway. The show multiplies
// it by the fireworks' light, so lit streets are bright and blocks stay moderate.
#pragma once

#include "tools/resgen/image.h"

namespace kestravo::resgen {

Image makeCityMap();

}  // namespace kestravo::resgen
