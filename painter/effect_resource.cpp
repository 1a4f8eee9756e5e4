/*
 * Builds a Direct3D effect from bytes embedded in the executable, shows a failed build to the
 * user, and hands back the effect or null.
 */
#include "painter/effect_resource.h"

#include "platform/system/message_box.h"
#include "platform/system/resources.h"

namespace kestravo {

ID3DXEffect* createEffectFromResource(IDirect3DDevice9* device, const char* name) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, "OBJ");
    // Each lookup runs only when the one before it succeeded, so a missing resource leaves data
    // null and created at E_FAIL.
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT created = E_FAIL;
    if (data != nullptr) {
        created = D3DXCreateEffect(device, data, SizeofResource(module, resource), nullptr, nullptr,
                                   0, nullptr, &effect, &errors);
    }
    if (FAILED(created) || effect == nullptr) {
        effect = nullptr;
        const char* text =
            errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        MessageBoxA(0, text, "ERROR", MB_OK);
    }

    safeRelease(errors);
    // The error buffer and the resource handle are let go on success and failure alike.
    if (loaded != nullptr) {
        FreeResource(loaded);
    }
    return effect;
}

}  // namespace kestravo
