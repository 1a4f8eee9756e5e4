// Shared by the GL device tests: a headless device, small render targets, quads and pixel
// read-back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"

namespace kestravo::testing {

struct ColourVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
    float x, y, z, rhw;
    D3DCOLOR colour;
};

struct TexturedVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

inline int channel(D3DCOLOR c, int shift) {
    return int((c >> shift) & 0xff);
}
inline int red(D3DCOLOR c) {
    return channel(c, 16);
}
inline int green(D3DCOLOR c) {
    return channel(c, 8);
}
inline int blue(D3DCOLOR c) {
    return channel(c, 0);
}
inline int alpha(D3DCOLOR c) {
    return channel(c, 24);
}

// A headless display with one windowed device whose back buffer is width x height.
class HeadlessDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { makeDevice(64, 64); }
    void TearDown() override { releaseAll(); }

    void makeDevice(int width, int height, bool autoDepth = false) {
        releaseAll();
        if (!isHeadless()) {
            useHeadlessDisplay(1280, 720);
        }
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "no EGL surfaceless context (Mesa llvmpipe)";
        window = createHeadlessWindow(width, height);
        D3DPRESENT_PARAMETERS p;
        p.Windowed = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.EnableAutoDepthStencil = autoDepth;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &p, &device),
                  S_OK);
    }

    void releaseAll() {
        for (IUnknownLike* object : owned) {
            object->Release();
        }
        owned.clear();
        safeRelease(device);
        safeRelease(d3d);
        if (window != 0) {
            destroyHeadlessWindow(window);
            window = 0;
        }
    }

    // A render-target texture's surface, bound as render target 0; released at tear-down.
    IDirect3DSurface9* makeTarget(UINT width, UINT height, IDirect3DTexture9** texture = nullptr) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, &made, nullptr),
                  S_OK);
        IDirect3DSurface9* surface = nullptr;
        made->GetSurfaceLevel(0, &surface);
        owned.push_back(made);
        owned.push_back(surface);
        EXPECT_EQ(device->SetRenderTarget(0, surface), S_OK);
        if (texture != nullptr) {
            *texture = made;
        }
        return surface;
    }

    // A texture whose levels are filled from rows of D3DCOLOR values (top row first).
    IDirect3DTexture9* makeTexture(UINT width, UINT height, UINT levels,
                                   const std::vector<std::vector<D3DCOLOR>>& pixelsPerLevel) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr),
                  S_OK);
        for (UINT level = 0; level < pixelsPerLevel.size(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
            for (UINT y = 0; y < desc.Height; ++y) {
                auto row = reinterpret_cast<D3DCOLOR*>(static_cast<char*>(locked.pBits) +
                                                       y * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x) {
                    row[x] = pixelsPerLevel[level][y * desc.Width + x];
                }
            }
            EXPECT_EQ(texture->UnlockRect(level), S_OK);
        }
        owned.push_back(texture);
        return texture;
    }

    std::vector<D3DCOLOR> read(IDirect3DSurface9* surface) {
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        std::vector<D3DCOLOR> pixels(std::size_t(desc.Width) * desc.Height);
        EXPECT_EQ(device->ReadSurfacePixels(surface, pixels.data()), S_OK);
        return pixels;
    }

    // A pre-transformed rectangle in one colour, as a fan.
    void drawRect(float left, float top, float right, float bottom, D3DCOLOR colour,
                  float z = 0.5f) {
        ColourVertex v[4] = {{left, top, z, 1, colour},
                             {right, top, z, 1, colour},
                             {right, bottom, z, 1, colour},
                             {left, bottom, z, 1, colour}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColourVertex)), S_OK);
    }

    // A textured pre-transformed rectangle, u and v running over the given ranges.
    void drawTexturedRect(float left, float top, float right, float bottom, float u0, float v0,
                          float u1, float v1, D3DCOLOR colour = 0xFFFFFFFFu) {
        TexturedVertex v[4] = {{left, top, 0.5f, 1, colour, u0, v0},
                               {right, top, 0.5f, 1, colour, u1, v0},
                               {right, bottom, 0.5f, 1, colour, u1, v1},
                               {left, bottom, 0.5f, 1, colour, u0, v1}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(TexturedVertex)), S_OK);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = 0;
    std::vector<IUnknownLike*> owned;
};

}  // namespace kestravo::testing
