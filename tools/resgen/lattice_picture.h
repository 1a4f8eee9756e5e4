// back/velltexture.png: one panel of the tower's iron lattice, 512 x 512 RGBA. Laced corner
// girders down both sides, solid girders along top and bottom (they join when the panel
// repeats) and a cross brace; the gaps have alpha 0 so the alpha test cuts them out. The
// panel is symmetric left to right, so faces may run it in either direction.
#pragma once

#include "tools/resgen/image.h"

namespace kestravo::resgen {

Image makeLatticeTexture();

}  // namespace kestravo::resgen
