// Writes a picture as an 8-bit RGBA PNG through libpng (no time stamp, fixed compression,
// so the bytes are the same on every run).
#pragma once

#include <string>

#include "tools/resgen/image.h"

namespace kestravo::resgen {

bool writePngRgba(const std::string& path, const Image& image);

}  // namespace kestravo::resgen
