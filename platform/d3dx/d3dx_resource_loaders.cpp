// The library's loaders on the program's embedded resources: they find the bytes and hand
// them to the texture and model readers.
#include <cstddef>

#include "platform/d3dx/d3dx_loaders.h"
#include "platform/d3dx/texture_loader.h"
#include "platform/d3dx/x_mesh_loader.h"

namespace kestravo {

namespace {

struct ResourceBytes {
    const void* data = nullptr;
    std::size_t size = 0;
};

ResourceBytes findBytes(HMODULE module, const char* name, const char* type) {
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    return {LockResource(loaded), SizeofResource(module, found)};
}

}  // namespace

HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice9* device, HMODULE module,
                                       const char* resourceName, IDirect3DTexture9** texture) {
    if (texture == nullptr) {
        return E_FAIL;
    }
    *texture = nullptr;
    if (resourceName == nullptr) {
        return E_FAIL;
    }
    // Bitmaps are stored as RT_BITMAP, other pictures as RT_RCDATA.
    ResourceBytes bytes = findBytes(module, resourceName, RT_BITMAP);
    if (bytes.data == nullptr) {
        bytes = findBytes(module, resourceName, RT_RCDATA);
    }
    if (bytes.data == nullptr) {
        return E_FAIL;
    }
    return createTextureFromFileInMemory(device, bytes.data, bytes.size, texture);
}

HRESULT D3DXLoadMeshFromXResource(HMODULE module, const char* name, const char* type,
                                  DWORD /*options*/, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                  ID3DXBuffer** effectInstances, DWORD* materialCount,
                                  ID3DXMesh** mesh) {
    // Adjacency and effect instances are not computed.
    if (adjacency != nullptr) {
        *adjacency = nullptr;
    }
    if (effectInstances != nullptr) {
        *effectInstances = nullptr;
    }
    if (name == nullptr || type == nullptr) {
        return E_FAIL;
    }
    ResourceBytes bytes = findBytes(module, name, type);
    return loadMeshFromXInMemory(bytes.data, bytes.size, device, materials, materialCount, mesh);
}

}  // namespace kestravo
