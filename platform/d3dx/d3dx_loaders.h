// Loading textures and meshes from the program's embedded resources (see resources.h).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/system/resources.h"

namespace kestravo {

// Loads a 24-bit BMP or a PNG resource into a new managed texture with a full mip chain.
// Sizes are enlarged to powers of two (the picture scaled to fill them). Fails cleanly on a
// missing, truncated or corrupt picture.
HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice9* device, HMODULE module,
                                       const char* resourceName, IDirect3DTexture9** texture);

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename = nullptr;  // points into the material buffer; may be null
};

constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;

// A triangle mesh in one vertex format, with one attribute (subset) id per triangle, sorted
// so that each subset's triangles are contiguous.
class ID3DXMesh : public IUnknownLike {
  public:
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetFVF() = 0;
    // Vertex data in the mesh's format (read-only view, GetNumVertices entries).
    virtual const void* GetVertexData() = 0;
    virtual DWORD GetVertexStride() = 0;
    // Number of triangles in a subset (0 for a subset without triangles).
    virtual DWORD GetSubsetFaceCount(DWORD subset) = 0;
    // A copy in another vertex format (only XYZ with optional TEX1 is needed).
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** clone) = 0;
    // Draws the triangles of one subset on the mesh's device; an empty subset draws nothing
    // and succeeds.
    virtual HRESULT DrawSubset(DWORD subset) = 0;
};

// Loads a mesh from a text .x resource of type "X": positions, faces (polygons split into
// fans), texture coordinates, and a material list. materials receives an array of
// D3DXMATERIAL, materialCount its length.
HRESULT D3DXLoadMeshFromXResource(HMODULE module, const char* name, const char* type, DWORD options,
                                  IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                                  ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                                  DWORD* materialCount, ID3DXMesh** mesh);

}  // namespace kestravo
