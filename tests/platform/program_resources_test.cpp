// The program's own pictures and models go through the library's loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3d9/recording_device.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_loaders.h"

namespace kestravo {
namespace {

// One embedded picture and the level-0 size the loader must report for it.
struct PictureCase {
    const char* name;
    UINT width;  // after enlargement to powers of two
    UINT height;
};

// Locks one mip level, copies out the 32-bit pixel at column x and row y, then unlocks. It steps
// rows by the locked Pitch rather than by the width, and assumes 4 bytes per pixel, which the
// A8R8G8B8 check guarantees for these textures.
D3DCOLOR pixelAt(IDirect3DTexture9* texture, UINT level, UINT x, UINT y) {
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
    D3DCOLOR pixel;
    // For example, x=7 and y=7 read from byte 7*Pitch+28 of the level.
    std::memcpy(&pixel, static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch + x * 4,
                sizeof pixel);
    texture->UnlockRect(level);
    return pixel;
}

// Each picture is loaded by name from the running program and must report its expected level-0
// size, a 32-bit A8R8G8B8 format and a mip chain down to 1x1.
TEST(ProgramResources, PicturesLoadEnlargedWithMipChains) {
    const PictureCase pictures[] = {
        {"img/burstel0.bmp", 64, 64},   {"img/burstel1.bmp", 128, 128},
        {"img/White.bmp", 8, 8},        {"img/burstel2.bmp", 128, 128},
        {"img/burstel3.bmp", 256, 4},   {"img/burstel4.bmp", 128, 128},
        {"img/burstel5.bmp", 256, 256}, {"img/flash.bmp", 64, 64},
        {"back/map.bmp", 512, 512},     {"back/velltexture.png", 512, 512},
    };
    RecordingDevice device(D3DPRESENT_PARAMETERS{});
    // A null name gives the running program's own module, whose embedded resources the loader
    // searches.
    HMODULE module = GetModuleHandleA(nullptr);
    for (const PictureCase& picture : pictures) {
        SCOPED_TRACE(picture.name);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromResourceA(&device, module, picture.name, &texture), S_OK);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), S_OK);
        EXPECT_EQ(desc.Width, picture.width);
        EXPECT_EQ(desc.Height, picture.height);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        // The chain runs from the larger side down to 1. For burstel3 at 256x4, the loop stops
        // when 1<<(levels-1) reaches 256, so levels is 9.
        UINT largest = std::max(picture.width, picture.height);
        UINT levels = 1;
        while ((1u << (levels - 1)) < largest) {
            ++levels;
        }
        EXPECT_EQ(texture->GetLevelCount(), levels);
        texture->Release();
    }

    // The uniform grey stays uniform and opaque through enlargement and every mip level.
    IDirect3DTexture9* white = nullptr;
    // This name differs only in letter case from the listed "img/White.bmp", so the lookup must
    // ignore case.
    ASSERT_EQ(D3DXCreateTextureFromResourceA(&device, module, "img/white.BMP", &white), S_OK);
    EXPECT_EQ(pixelAt(white, 0, 0, 0), 0xff2b2b2bu);
    EXPECT_EQ(pixelAt(white, 0, 7, 7), 0xff2b2b2bu);
    // Level 3 of an 8x8 texture is its 1x1 level, so this checks the last mip as well.
    EXPECT_EQ(pixelAt(white, 3, 0, 0), 0xff2b2b2bu);
    white->Release();

    // The horizon strip: no blue at the left edge, its band in the middle.
    IDirect3DTexture9* strip = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromResourceA(&device, module, "img/burstel3.bmp", &strip), S_OK);
    EXPECT_EQ(pixelAt(strip, 0, 0, 0), 0xff000000u);
    // The low byte of an A8R8G8B8 pixel is blue. Column 128, row 2 lies in the middle of the 256x4
    // strip.
    EXPECT_GT(pixelAt(strip, 0, 128, 2) & 0xff, 30u);
    strip->Release();

    IDirect3DTexture9* missing = nullptr;
    // An unknown name fails with E_FAIL and leaves the out pointer null.
    EXPECT_EQ(D3DXCreateTextureFromResourceA(&device, module, "img/none.bmp", &missing), E_FAIL);
    EXPECT_EQ(missing, nullptr);
}

struct ModelCase {
    const char* name;
    DWORD materialCount;
    DWORD usedSubset;  // the one subset holding every triangle
};

// Each model loads with one position and one texture coordinate per vertex. All its triangles sit
// in a single subset, so drawing every subset issues exactly one indexed draw.
TEST(ProgramResources, ModelsLoadWithTheirSubsets) {
    const ModelCase models[] = {
        {"back/vell.x", 1, 0},
        {"back/paris.x", 3, 1},
        {"back/circle.x", 3, 2},
    };
    RecordingDevice device(D3DPRESENT_PARAMETERS{});
    for (const ModelCase& model : models) {
        SCOPED_TRACE(model.name);
        ID3DXMesh* loaded = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD materialCount = 0;
        ASSERT_EQ(D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), model.name, "X",
                                            D3DXMESH_SYSTEMMEM, &device, nullptr, &materials,
                                            nullptr, &materialCount, &loaded),
                  S_OK);
        EXPECT_EQ(loaded->GetFVF(), D3DFVF_XYZ | D3DFVF_TEX1);
        DWORD faces = loaded->GetNumFaces();
        EXPECT_GT(loaded->GetNumVertices(), 3u);
        EXPECT_GT(faces, 0u);
        ASSERT_EQ(materialCount, model.materialCount);
        // The material buffer must hold at least one D3DXMATERIAL per reported material.
        EXPECT_EQ(materials->GetBufferSize() >= materialCount * sizeof(D3DXMATERIAL), true);

        // The subset checks run on a clone, so they also show that the per-face subset ids survive
        // CloneMeshFVF.
        ID3DXMesh* clone = nullptr;
        ASSERT_EQ(
            loaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, &device, &clone),
            S_OK);
        // Clearing the log here means only draws from the subset loop below are counted.
        device.clearCalls();
        for (DWORD subset = 0; subset < materialCount; ++subset) {
            EXPECT_EQ(clone->GetSubsetFaceCount(subset), subset == model.usedSubset ? faces : 0);
            EXPECT_EQ(clone->DrawSubset(subset), S_OK);
        }
        auto draws = device.callsNamed("DrawIndexedPrimitiveUP");
        ASSERT_EQ(draws.size(), 1u);  // only the subset with triangles draws
        // A triangle list takes three indices per face, so a 10-face model must send 30 indices.
        EXPECT_EQ(draws[0]->indices.size(), faces * 3);
        safeRelease(clone);
        safeRelease(loaded);
        safeRelease(materials);
    }
    ID3DXMesh* missing = nullptr;
    // Null pointers are accepted for the optional outputs, and a missing name still fails cleanly.
    EXPECT_EQ(D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), "back/none.x", "X", 0, &device,
                                        nullptr, nullptr, nullptr, nullptr, &missing),
              E_FAIL);
}

}  // namespace
}  // namespace kestravo
