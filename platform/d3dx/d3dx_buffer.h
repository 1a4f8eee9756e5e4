// The library's byte buffers (ID3DXBuffer): error text and material arrays.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/d3dx/d3dx_effect.h"

namespace kestravo {

// A new buffer of size zeroed bytes, with one reference.
ID3DXBuffer* createBuffer(std::size_t size);

// A new buffer holding text followed by a NUL.
ID3DXBuffer* createTextBuffer(std::string_view text);

}  // namespace kestravo
