// Reads the text form of a .x model ("xof 0303txt 0032"): every Mesh, at the top level or
// inside Frames, with its positions, polygons (split into triangle fans), texture
// coordinates and material list. Frame transforms are applied to the positions, and several
// meshes are merged into one. Templates, normals and other objects are skipped.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

struct XMaterial {
    D3DCOLORVALUE faceColour;
    float power = 0.0f;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    bool hasTexture = false;
    std::string textureFilename;
};

struct XMeshData {
    std::vector<D3DXVECTOR3> positions;
    std::vector<std::array<float, 2>> texCoords;  // empty, or one per position
    std::vector<std::array<DWORD, 3>> triangles;
    std::vector<DWORD> triangleMaterials;  // one per triangle, indexes into materials
    std::vector<XMaterial> materials;
};

// On failure returns false and a message naming the line.
bool parseXFile(std::string_view text, XMeshData* mesh, std::string* error);

}  // namespace kestravo
