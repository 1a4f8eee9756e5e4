// Turns the bytes of a BMP or PNG file into a managed A8R8G8B8 texture with a full mip
// chain, its sides enlarged to powers of two.
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/picture.h"

namespace kestravo {

// Decodes a BMP or PNG file, told apart by its first bytes.
bool decodePicture(const void* data, std::size_t size, Picture* picture);

// E_FAIL for an unknown, truncated or corrupt picture, or when the device refuses.
HRESULT createTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, std::size_t size,
                                      IDirect3DTexture9** texture);

}  // namespace kestravo
