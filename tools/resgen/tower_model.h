// back/vell.x: an iron lattice tower on four splayed legs, standing on y = 0 at the origin,
// 120 units wide at the base and 325 high, textured with the lattice picture.
#pragma once

#include "tools/resgen/mesh.h"

namespace kestravo::resgen {

Mesh makeTower();

}  // namespace kestravo::resgen
