// The stage of the shell preview: a headless device with the firework painter, the background
// and a camera held still, drawing the show's sky, ground and firework passes into a picture
// that can be read back.
#pragma once

#include <vector>

#include "director/firework_manager.h"
#include "painter/burstel_painter.h"
#include "platform/d3d9/d3d9.h"
#include "scene/back_object.h"
#include "settings/settings.h"
#include "world/camera.h"
#include "world/wind.h"

namespace kestravo {

class PreviewScene {
  public:
    PreviewScene() = default;
    ~PreviewScene();
    PreviewScene(const PreviewScene&) = delete;
    PreviewScene& operator=(const PreviewScene&) = delete;

    // settings gives the picture's size and the flags the painter reads; the camera holds the
    // first key of cameraMove (1..8). False, with a message, when the device cannot be made.
    bool create(const Settings& settings, int cameraMove);

    // One frame of the show: the camera and the manager move on, then every pass draws.
    void step(FireworkManager* manager);
    // The picture of the last frame, top row first.
    bool readPicture(std::vector<D3DCOLOR>* pixels);

    const Wind& getWind() const { return wind; }
    const Camera& getCamera() const { return camera; }

  private:
    void drawSkyAndGround(FireworkManager* manager);
    void drawFireworks(FireworkManager* manager);

    Settings settings;
    int cameraMove = 6;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = 0;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DTexture9* lightMap = nullptr;
    IDirect3DSurface9* lightMapSurface = nullptr;
    BurstelPainter painter;
    BackObject background;
    Camera camera;
    Wind wind;  // never advanced: no wind, so every burst keeps its shape
};

}  // namespace kestravo
