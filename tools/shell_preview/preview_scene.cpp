/*
 * Drives a headless Direct3D 9 device that draws the show's scene from one fixed camera key.
 * create makes the device, keeps its back buffer, and adds a light-map render target, the painter
 * and the background. Each step then advances the fireworks one frame and draws the sky, the lit
 * ground and the fireworks, and readPicture copies the back buffer out. create must succeed before
 * step or readPicture. The destructor releases dependent objects before the device, and the device
 * before the Direct3D object.
 */
#include "tools/shell_preview/preview_scene.h"

#include <cstdio>

#include "platform/d3d9/display.h"

namespace kestravo {

namespace {

// The light map is reset to this dim floor each frame. Under the MAX blend, lights can only raise
// texels above it.
constexpr D3DCOLOR kBlack = D3DCOLOR_ARGB(255, 0, 0, 0);
constexpr D3DCOLOR kLightMapFloor = D3DCOLOR_ARGB(255, 5, 5, 5);

}  // namespace

PreviewScene::~PreviewScene() {
    painter.release();
    background.release();
    safeRelease(lightMapSurface);
    safeRelease(lightMap);
    safeRelease(backBuffer);
    safeRelease(device);
    safeRelease(direct3D);
    if (window != 0) {
        destroyHeadlessWindow(window);
    }
    closeDisplay();
}

bool PreviewScene::create(const Settings& newSettings, int newCameraMove) {
    settings = newSettings;
    cameraMove = newCameraMove;
    useHeadlessDisplay(settings.displayWidth, settings.displayHeight);
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3D == nullptr) {
        std::fprintf(stderr, "shell preview: no Direct3D object\n");
        return false;
    }
    window = createHeadlessWindow(settings.displayWidth, settings.displayHeight);
    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = static_cast<UINT>(settings.displayWidth);
    params.BackBufferHeight = static_cast<UINT>(settings.displayHeight);
    params.Windowed = 1;
    params.hDeviceWindow = window;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    if (window == 0 ||
        FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device))) {
        // Cleared so that the destructor never releases a device that was not made.
        device = nullptr;
        std::fprintf(stderr, "shell preview: no headless device of %dx%d\n", settings.displayWidth,
                     settings.displayHeight);
        return false;
    }
    if (FAILED(device->GetRenderTarget(0, &backBuffer))) {
        return false;
    }
    if (FAILED(device->CreateTexture(
            static_cast<UINT>(settings.bufferWidth), static_cast<UINT>(settings.bufferHeight), 1,
            D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &lightMap, nullptr)) ||
        FAILED(lightMap->GetSurfaceLevel(0, &lightMapSurface))) {
        std::fprintf(stderr, "shell preview: no light map\n");
        return false;
    }
    if (FAILED(painter.create(device, &settings)) || FAILED(background.create(device))) {
        std::fprintf(stderr, "shell preview: the painter or the background failed to load\n");
        return false;
    }
    // Projection and move are set once here; step pins the camera to the move's first key every
    // frame.
    camera.setProjection(settings);
    camera.selectMove(cameraMove);
    return true;
}

void PreviewScene::step(FireworkManager* manager) {
    // Frame 0 of a move is its first key: the camera stays there.
    camera.setFrame(0);
    camera.update();
    camera.applyTransforms(device);
    // The manager advances one frame before drawing, so each call is one simulation frame, even
    // when BeginScene then fails and nothing is drawn.
    manager->update(&wind, &camera);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    if (FAILED(device->BeginScene())) {
        return;
    }
    drawSkyAndGround(manager);
    // The fireworks are drawn with alpha test off and additive blending, whatever the sky and
    // ground passes left behind.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    drawFireworks(manager);
    device->EndScene();
}

// The sky's gradient, then the fireworks' light on the ground disc, the map and the tower,
// as the show draws them.
void PreviewScene::drawSkyAndGround(FireworkManager* manager) {
    painter.drawSkyGradient(device, camera, static_cast<float>(settings.displayWidth),
                            static_cast<float>(settings.displayHeight));
    // Cleared even when back is off, so the light map never carries light over from the previous
    // frame.
    device->ColorFill(lightMapSurface, nullptr, kLightMapFloor);
    if (!settings.back) {
        return;
    }
    // The light map is as large as the picture, so the picture's depth buffer serves it.
    device->SetRenderTarget(0, lightMapSurface);
    // MAX keeps the brightest light at each texel, so overlapping lights never sum past the
    // brightest one.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
    painter.beginLights();
    manager->drawSceneLights(device, &painter);
    painter.endBatch();
    // Back to the picture before the disc and the map sample the light map as a texture.
    device->SetRenderTarget(0, backBuffer);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);

    background.beginDisc(camera, lightMap);
    background.drawDisc(device, painter.textureAt(1));
    background.endEffect();
    background.beginMap(camera, lightMap);
    background.drawMapAndTower(device);
    background.endEffect();
}

// Sprites first, then ribbons, each in its own batch with its own camera setup.
void PreviewScene::drawFireworks(FireworkManager* manager) {
    painter.beginSprites(camera);
    manager->drawMain(device, &painter);
    painter.endBatch();
    painter.beginBelts(camera);
    manager->drawRibbons(device, &painter);
    painter.endBatch();
}

// Sized to width * height and zeroed first. On failure it returns false and the caller skips that
// moment.
bool PreviewScene::readPicture(std::vector<D3DCOLOR>* pixels) {
    pixels->assign(static_cast<std::size_t>(settings.displayWidth) * settings.displayHeight, 0);
    return SUCCEEDED(device->ReadSurfacePixels(backBuffer, pixels->data()));
}

}  // namespace kestravo
