// Writes pictures as PNG files.
#pragma once

#include <string>

#include "platform/system/types.h"

namespace kestravo {

// pixels: width * height D3DCOLOR values, top row first; written as 8-bit RGB (alpha is
// dropped: the show's pictures are opaque). False when the file cannot be written.
bool writePngFile(const std::string& path, const D3DCOLOR* pixels, int width, int height);

}  // namespace kestravo
