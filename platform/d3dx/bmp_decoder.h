// Reads an uncompressed 24-bit Windows bitmap (file header and an info header of 40 bytes or
// more), stored bottom-up or top-down. The pictures carry no alpha: every pixel is opaque.
#pragma once

#include <cstddef>

#include "platform/d3dx/picture.h"

namespace kestravo {

bool isBmp(const void* data, std::size_t size);

// False for anything but a complete 24-bit bitmap within the picture limits.
bool decodeBmp(const void* data, std::size_t size, Picture* picture);

}  // namespace kestravo
