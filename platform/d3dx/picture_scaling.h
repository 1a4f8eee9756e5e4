// Sizes of textures: pictures are enlarged to the next powers of two (the picture scaled to
// fill them, bilinearly) and each mip level is the one above box-filtered to half its size.
#pragma once

#include "platform/d3dx/picture.h"

namespace kestravo {

// The smallest power of two not below size (size >= 1).
UINT nextPowerOfTwo(UINT size);

// The picture scaled to fill width x height (both at least its own size); a picture already
// of that size is returned unchanged.
Picture enlargePicture(const Picture& picture, UINT width, UINT height);

// The next smaller mip level: each side halved (down to 1), each pixel the mean of the
// pixels it covers.
Picture halvePicture(const Picture& picture);

}  // namespace kestravo
