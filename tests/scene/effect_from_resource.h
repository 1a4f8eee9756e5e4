// Creates one of the program's embedded effects on a device, for tests of its pixels.
#pragma once

#include <string>

#include "platform/d3dx/d3dx_effect.h"
#include "platform/system/resources.h"

namespace kestravo::scene_test {

inline ID3DXEffect* effectFromResource(IDirect3DDevice9* device, const char* name,
                                       std::string* errors) {
    HMODULE module = GetModuleHandleA(nullptr);
    // Looks up the name under the resource type "OBJ" in the running executable; a missing name
    // fills errors and returns null.
    HRSRC resource = FindResourceA(module, name, "OBJ");
    if (resource == nullptr) {
        *errors = std::string("no resource ") + name;
        return nullptr;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* buffer = nullptr;
    // Messages from effect creation are copied into errors even when an effect is built; if
    // creation fails, effect stays null. The caller releases the returned effect.
    D3DXCreateEffect(device, LockResource(loaded), SizeofResource(module, resource), nullptr,
                     nullptr, 0, nullptr, &effect, &buffer);
    if (buffer != nullptr) {
        *errors = static_cast<const char*>(buffer->GetBufferPointer());
        buffer->Release();
    }
    FreeResource(loaded);
    return effect;
}

}  // namespace kestravo::scene_test
