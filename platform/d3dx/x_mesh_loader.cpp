/*
 * Turns the text of a .x file into a mesh and a D3DX-style material buffer. loadMeshFromXInMemory
 * first clears the outputs, then runs parseXFile on the bytes. It builds the mesh through
 * createMesh, with a vertex format chosen by whether texture coordinates were read, and packs the
 * material list with createMaterialBuffer. That buffer holds the D3DXMATERIAL array first and all
 * texture names after it, so each entry's pTextureFilename points into the same allocation.
 */
#include "platform/d3dx/x_mesh_loader.h"

#include <cstring>
#include <new>

#include "platform/d3dx/d3dx_buffer.h"
#include "platform/d3dx/d3dx_mesh.h"

namespace kestravo {

ID3DXBuffer* createMaterialBuffer(const std::vector<XMaterial>& materials) {
    // The array plus every texture name with its terminating null; e.g. two materials, one with
    // the texture "a.png", need 2 * sizeof(D3DXMATERIAL) + 6 bytes.
    std::size_t size = materials.size() * sizeof(D3DXMATERIAL);
    for (const XMaterial& material : materials) {
        size += material.hasTexture ? material.textureFilename.size() + 1 : 0;
    }
    ID3DXBuffer* buffer = createBuffer(size);
    auto* bytes = static_cast<unsigned char*>(buffer->GetBufferPointer());
    char* names = reinterpret_cast<char*>(bytes + materials.size() * sizeof(D3DXMATERIAL));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const XMaterial& material = materials[i];
        // Placement new value-initialises the entry, so a material without a texture keeps a null
        // pTextureFilename and every field not set below stays zero.
        auto* entry = new (bytes + i * sizeof(D3DXMATERIAL)) D3DXMATERIAL();
        entry->MatD3D.Diffuse = material.faceColour;
        entry->MatD3D.Specular = material.specular;
        entry->MatD3D.Emissive = material.emissive;
        entry->MatD3D.Power = material.power;
        if (material.hasTexture) {
            // The terminator is copied too, so the names lie one after another in the tail of the
            // buffer, each ending in a null.
            std::memcpy(names, material.textureFilename.c_str(),
                        material.textureFilename.size() + 1);
            entry->pTextureFilename = names;
            names += material.textureFilename.size() + 1;
        }
    }
    return buffer;
}

HRESULT loadMeshFromXInMemory(const void* data, std::size_t size, IDirect3DDevice9* device,
                              ID3DXBuffer** materials, DWORD* materialCount, ID3DXMesh** mesh,
                              std::string* error) {
    // The outputs are cleared before anything can fail, so every failing return leaves them null
    // and zero.
    if (materials != nullptr) {
        *materials = nullptr;
    }
    if (materialCount != nullptr) {
        *materialCount = 0;
    }
    // A null mesh pointer fails at once, without filling error.
    if (mesh == nullptr) {
        return E_FAIL;
    }
    *mesh = nullptr;
    XMeshData model;
    std::string text;
    // Null data is reported as "no model data"; otherwise error gets the parser's message.
    if (data == nullptr ||
        !parseXFile(std::string_view(static_cast<const char*>(data), size), &model, &text)) {
        if (error != nullptr) {
            *error = data == nullptr ? "no model data" : text;
        }
        return E_FAIL;
    }
    // The parser keeps texCoords either empty or one per position, so this one flag is right for
    // every vertex.
    DWORD fvf = D3DFVF_XYZ | (model.texCoords.empty() ? 0 : D3DFVF_TEX1);
    *mesh = createMesh(model, fvf, device);
    if (materials != nullptr) {
        *materials = createMaterialBuffer(model.materials);
    }
    if (materialCount != nullptr) {
        *materialCount = static_cast<DWORD>(model.materials.size());
    }
    return S_OK;
}

}  // namespace kestravo
