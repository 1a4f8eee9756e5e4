// Loads a mesh and its material list from the text of a .x file.
#pragma once

#include <cstddef>
#include <string>

#include "platform/d3dx/d3dx_loaders.h"
#include "platform/d3dx/x_file_parser.h"

namespace kestravo {

// A buffer of D3DXMATERIAL entries followed by the texture names they point to.
ID3DXBuffer* createMaterialBuffer(const std::vector<XMaterial>& materials);

// The mesh is in D3DFVF_XYZ, with D3DFVF_TEX1 when the file has texture coordinates. On
// failure returns E_FAIL, nulls the outputs and, when error is not null, says why.
HRESULT loadMeshFromXInMemory(const void* data, std::size_t size, IDirect3DDevice9* device,
                              ID3DXBuffer** materials, DWORD* materialCount, ID3DXMesh** mesh,
                              std::string* error = nullptr);

}  // namespace kestravo
