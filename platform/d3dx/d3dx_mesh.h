// Triangle meshes (ID3DXMesh) built from parsed model data.
#pragma once

#include "platform/d3dx/d3dx_loaders.h"
#include "platform/d3dx/x_file_parser.h"

namespace kestravo {

// Vertex formats a mesh can hold: D3DFVF_XYZ with any of NORMAL, DIFFUSE and TEX1.
bool isSupportedMeshFvf(DWORD fvf);

// A mesh of the model's triangles in the given format, sorted by material so that subset i
// holds the triangles of material i. Normals are zero, colours white, and texture
// coordinates zero where the model has none. Null for an unsupported format.
ID3DXMesh* createMesh(const XMeshData& model, DWORD fvf, IDirect3DDevice9* device);

}  // namespace kestravo
