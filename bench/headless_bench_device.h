// A GL device on the headless display for benchmarks that draw through the device themselves,
// with a one-pixel probe to wait for GL's work: finish() copies a pixel of the picture into the
// probe and reads it back, so that a timed batch counts GL's work and not only its queue.
// Everything goes when the object does, the display last.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"

namespace kestravo {

class HeadlessBenchDevice {
  public:
    HeadlessBenchDevice(int width, int height, bool depth) {
        useHeadlessDisplay(width, height);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (d3d == nullptr) {
            return;
        }
        window = createHeadlessWindow(width, height);
        D3DPRESENT_PARAMETERS p;
        p.Windowed = 1;
        p.hDeviceWindow = window;
        if (depth) {
            p.EnableAutoDepthStencil = 1;
            p.AutoDepthStencilFormat = D3DFMT_D16;
        }
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                          &device);
        if (device == nullptr) {
            return;
        }
        device->CreateTexture(1, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &probe, nullptr);
        probe->GetSurfaceLevel(0, &probeSurface);
        device->GetRenderTarget(0, &backBuffer);
    }
    HeadlessBenchDevice(const HeadlessBenchDevice&) = delete;
    HeadlessBenchDevice& operator=(const HeadlessBenchDevice&) = delete;
    ~HeadlessBenchDevice() {
        safeRelease(probeSurface);
        safeRelease(probe);
        safeRelease(backBuffer);
        safeRelease(device);
        safeRelease(d3d);
        destroyHeadlessWindow(window);
        closeDisplay();
    }

    // Waits for everything drawn so far.
    void finish() {
        device->StretchRect(backBuffer, nullptr, probeSurface, nullptr, D3DTEXF_POINT);
        D3DCOLOR pixel;
        device->ReadSurfacePixels(probeSurface, &pixel);
        benchmark::DoNotOptimize(pixel);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

  private:
    HWND window = 0;
    IDirect3DTexture9* probe = nullptr;
    IDirect3DSurface9* probeSurface = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
};

}  // namespace kestravo
