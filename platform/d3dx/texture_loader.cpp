/*
 * Builds a texture from picture bytes. decodePicture picks the decoder.
 * createTextureFromFileInMemory enlarges the picture to power-of-two sides, creates a texture with
 * a full mip chain, and fills each level in turn, halving the picture from one level to the next.
 */
#include "platform/d3dx/texture_loader.h"

#include <cstring>

#include "platform/d3dx/bmp_decoder.h"
#include "platform/d3dx/picture_scaling.h"
#include "platform/d3dx/png_decoder.h"

namespace kestravo {

namespace {

bool fillLevel(IDirect3DTexture9* texture, UINT level, const Picture& picture) {
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(level, &desc)) || desc.Width != picture.width ||
        desc.Height != picture.height) {
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || locked.pBits == nullptr) {
        return false;
    }
    for (UINT y = 0; y < picture.height; ++y) {
        // Rows are copied one at a time because Pitch may be wider than width * 4 bytes.
        std::memcpy(static_cast<unsigned char*>(locked.pBits) + std::size_t(locked.Pitch) * y,
                    &picture.pixels[std::size_t{y} * picture.width],
                    picture.width * sizeof(D3DCOLOR));
    }
    return SUCCEEDED(texture->UnlockRect(level));
}

}  // namespace

bool decodePicture(const void* data, std::size_t size, Picture* picture) {
    if (isPng(data, size)) {
        return decodePng(data, size, picture);
    }
    // Anything that does not start with the PNG signature is handed to the BMP decoder.
    return decodeBmp(data, size, picture);
}

HRESULT createTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, std::size_t size,
                                      IDirect3DTexture9** texture) {
    if (texture == nullptr) {
        return E_FAIL;
    }
    *texture = nullptr;
    Picture picture;
    if (device == nullptr || !decodePicture(data, size, &picture)) {
        return E_FAIL;
    }
    UINT width = nextPowerOfTwo(picture.width);
    UINT height = nextPowerOfTwo(picture.height);
    // Checked again after rounding up. A 3000 x 3000 picture becomes 4096 x 4096, just within the
    // limit, while 5000 x 5000 becomes 8192 x 8192 and is refused.
    if (!isAcceptablePictureSize(width, height)) {
        return E_FAIL;
    }
    picture = enlargePicture(picture, width, height);

    IDirect3DTexture9* created = nullptr;
    // A level count of 0 asks for the full chain down to 1 x 1.
    if (FAILED(device->CreateTexture(width, height, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &created, nullptr)) ||
        created == nullptr) {
        return E_FAIL;
    }
    DWORD levels = created->GetLevelCount();
    for (UINT level = 0; level < levels; ++level) {
        if (level > 0) {
            // halvePicture keeps each side at least 1, matching the level sizes. For example, 256
            // x 64 goes to 128 x 32, ..., 4 x 1, 2 x 1, 1 x 1.
            picture = halvePicture(picture);
        }
        if (!fillLevel(created, level, picture)) {
            created->Release();
            return E_FAIL;
        }
    }
    *texture = created;
    return S_OK;
}

}  // namespace kestravo
