// The render host: owns every long-lived object of the show, reads the settings when it is
// constructed, creates the device (on one head or every head of the adapter group) and the
// offscreen targets, composes each frame pass by pass with the screen effects, presents it,
// and releases everything at shutdown, leaving the breadcrumb.
#pragma once

#include <string>
#include <vector>

#include "director/firework_manager.h"
#include "director/launch_director.h"
#include "host/saver_host.h"
#include "painter/burstel_painter.h"
#include "particles/particle.h"
#include "platform/d3d9/d3d9.h"
#include "scene/back_object.h"
#include "settings/settings.h"
#include "world/camera.h"
#include "world/wind.h"

namespace kestravo {

// A render-target texture and its level-0 surface.
struct RenderTarget {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
};

class ScreenMainHost : public SaverHost {
  public:
    using Direct3DFactory = IDirect3D9* (*)(UINT sdkVersion);

    // Loads the settings and writes the start breadcrumb.
    ScreenMainHost();
    // Tests hand in the Direct3D object's maker.
    explicit ScreenMainHost(Direct3DFactory makeDirect3D);
    ScreenMainHost(const ScreenMainHost&) = delete;
    ScreenMainHost& operator=(const ScreenMainHost&) = delete;

    HRESULT create(HWND window) override;
    HRESULT initScene() override;
    void renderFrame() override;
    void shutdown() override;
    // After a run that failed without a shutdown: the breadcrumb names where it failed
    // (nothing is written when no failure was recorded, as for a lost display).
    void recordFailedRun();

    // Screen effects and their primitive, a pre-transformed quad over a pixel rectangle.
    void drawScreenQuad(float right, float bottom, IDirect3DTexture9* texture, float left,
                        float top, D3DCOLOR colour, bool blend);
    void drawGlow();
    void drawSmokeLayer();
    void drawScreenEffect();

    const Settings& getSettings() const { return settings; }
    int getHeadCount() const { return headCount; }
    const std::vector<D3DPRESENT_PARAMETERS>& getPresentParams() const { return presentParams; }
    int getStarCount() const { return starCount; }
    int getEffectMode() const { return effectMode; }
    D3DCOLOR getBlendFactor() const { return blendFactor; }
    IDirect3DDevice9* getDevice() const { return device; }
    const RenderTarget& getGlowTarget() const { return glowTarget; }
    const RenderTarget& getSmokeTarget() const { return smokeTarget; }
    const RenderTarget& getLightMap() const { return lightMap; }
    const RenderTarget& getScratchTarget() const { return scratchTarget; }
    IDirect3DSurface9* getTargetDepth() const { return targetDepth; }
    IDirect3DSurface9* getMainDepth() const { return mainDepth; }
    const std::string& getIniPath() const { return iniPath; }
    const FireworkManager& getManager() const { return manager; }
    const std::vector<Particle>& getStars() const { return stars; }
    // Tests steer the camera's frame (and so the cut) and hand the painter and the
    // background effects of their own.
    Camera& getCamera() { return camera; }
    BurstelPainter& getPainter() { return painter; }
    BackObject& getBackground() { return background; }

    // Names of the passes of each frame, in order, appended to *trace (null: none kept).
    void tracePasses(std::vector<std::string>* trace) { passTrace = trace; }

  private:
    void loadSettings();
    HRESULT createDevice(HWND window, int width, int height);
    HRESULT createTarget(RenderTarget* target);
    bool sizeFits(int width, int height) const;
    // Whether adapter 0 lists a mode of this size in the given format.
    bool isAdapterMode(int width, int height, D3DFORMAT format) const;

    // Passes of a frame.
    void prepareTargets();
    void drawSky();
    void drawLightMap();
    void drawMirrorPass();
    void drawGround();
    void drawTowerDepth();
    void drawFireworks();
    void copyToHeads();
    HRESULT copyKeepingAspect(IDirect3DSurface9* headBuffer);

    void bindTarget(IDirect3DSurface9* surface, IDirect3DSurface9* depth);
    void trace(const char* pass);

    Direct3DFactory makeDirect3D;

    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<D3DPRESENT_PARAMETERS> presentParams;
    Settings settings;
    int headCount = 1;
    RenderTarget glowTarget;
    RenderTarget smokeTarget;
    RenderTarget lightMap;
    RenderTarget scratchTarget;
    IDirect3DSurface9* targetDepth = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* mainDepth = nullptr;
    FireworkManager manager;
    LaunchDirector launchDirector{manager};  // the manager keeps its counters
    BurstelPainter painter;
    Wind wind;
    Camera camera;
    BackObject background;
    int effectMode = 0;
    std::vector<Particle> stars;
    int starCount = 0;

    D3DCOLOR blendFactor = D3DCOLOR_ARGB(255, 255, 255, 255);
    D3DCAPS9 caps;        // of the device in use, for the size limits
    std::string iniPath;  // where the breadcrumb goes
    bool breadcrumbFailureTold = false;
    std::vector<std::string>* passTrace = nullptr;
};

}  // namespace kestravo
