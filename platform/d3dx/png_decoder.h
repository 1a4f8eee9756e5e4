// Reads a PNG picture of any colour type (grey, grey with alpha, RGB, RGBA, palette) and bit
// depth, converted to A8R8G8B8; pictures without alpha are opaque.
#pragma once

#include <cstddef>

#include "platform/d3dx/picture.h"

namespace kestravo {

bool isPng(const void* data, std::size_t size);

// False for a damaged picture or one beyond the picture limits.
bool decodePng(const void* data, std::size_t size, Picture* picture);

// For the fuzz target only: chunk CRCs and the zlib Adler-32 are no longer checked, so that
// mutated bytes reach the decoder instead of failing their checksums. Off by default.
void ignorePngChecksums(bool ignore);

}  // namespace kestravo
