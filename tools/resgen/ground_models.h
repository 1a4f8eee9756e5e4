// The flat models under the tower: the city square that carries the map picture, and the
// wide ground disc around it.
#pragma once

#include "tools/resgen/mesh.h"

namespace kestravo::resgen {

// back/paris.x: x and z within -5000..5000, the border sunk to y = -1.13; the map picture
// spans it once (u eastwards, v southwards); every triangle uses material 1 ("map").
Mesh makeCitySquare();

// back/circle.x: radius 7100 at y = 0; every triangle uses material 2 ("map").
Mesh makeGroundDisc();

}  // namespace kestravo::resgen
