// Writes a picture as an uncompressed 24-bit Windows bitmap: file header, 40-byte info
// header, bottom-up rows of blue-green-red triples padded to four bytes.
#pragma once

#include <string>

#include "tools/resgen/image.h"

namespace kestravo::resgen {

// Returns false when the file cannot be written. Alpha is dropped.
bool writeBmp24(const std::string& path, const Image& image);

}  // namespace kestravo::resgen
