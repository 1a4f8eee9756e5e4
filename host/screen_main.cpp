/*
 * Runs the screen-saver show on a Direct3D 9 device, in the order constructor, create, initScene,
 * renderFrame once per frame, then shutdown (or recordFailedRun after a failed run). The
 * constructor reads the settings, takes the current mode of adapter 0 as the default display size,
 * sizes the star field and writes the START breadcrumb. create and createDevice build a windowed
 * device for a small preview window, or a full-screen device that may span the adapter group,
 * trying up to three device setups. initScene makes the painter, the background and the offscreen
 * targets. Each frame steps the simulation, draws its passes between BeginScene and EndScene,
 * copies the picture to any other heads, captures it and presents it.
 */
#include "host/screen_main.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/offscreen_size.h"
#include "host/pass_event.h"
#include "platform/d3d9/picture_placement.h"
#include "platform/saver/frame_capture.h"
#include "platform/saver/screensaver.h"
#include "platform/system/clock.h"
#include "platform/system/profile.h"
#include "platform/system/rand.h"
#include "platform/system/resources.h"
#include "scene/star_sky.h"
#include "settings/setting_options.h"
#include "settings/settings_file_failure.h"
#include "settings/settings_report.h"
#include "settings/settings_store.h"

namespace kestravo {

namespace {

// Source name handed to recordError together with a number; recordFailedRun later asks
// errorLocation whether any such failure was recorded.
constexpr const char* kModule = ".\\ScreenMain.cpp";
constexpr D3DCOLOR kBlack = D3DCOLOR_ARGB(255, 0, 0, 0);
constexpr D3DCOLOR kWhite = D3DCOLOR_ARGB(255, 255, 255, 255);

// A breadcrumb that cannot be written is said on standard error (XScreenSaver keeps it in
// its log) once per run; a message box would stop the show behind the saver's window.
void tellUnwritable(const std::string& path, bool* told) {
    // errno is read first, before settingsFileFailure or fprintf can change it; callers zero it
    // before each write, so a write that fails without setting errno reports 0.
    int error = errno;
    // The flag is the host's breadcrumbFailureTold, shared by the start and end breadcrumbs, so a
    // run prints at most one such line.
    if (!*told) {
        std::fprintf(stderr, "%s\n", settingsFileFailure(path, error).c_str());
        *told = true;
    }
}

// For example (1920, 1080) gives "1920 x 1080", the same shape as the default display text built
// in loadSettings.
std::string sizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The texture and its level-0 surface each hold their own reference, since GetSurfaceLevel adds
// one, so both are released.
void releaseTarget(RenderTarget* target) {
    safeRelease(target->texture);
    safeRelease(target->surface);
}

}  // namespace

ScreenMainHost::ScreenMainHost() : ScreenMainHost(Direct3DCreate9) {}

ScreenMainHost::ScreenMainHost(Direct3DFactory makeDirect3D) : makeDirect3D(makeDirect3D) {
    // Settings are loaded here, before create, because createDevice reads multiHead and the
    // display size from them.
    loadSettings();
}

// Reads the settings once, before any window exists; failures are recorded and loading goes
// on with what it has.
void ScreenMainHost::loadSettings() {
    // --help, --version and a refused command line end before any show: nothing is read or
    // written for them.
    if (!commandLineRunsMode()) {
        return;
    }
    // When no path can be had it stays empty; iniPath is then empty too, which skips the
    // breadcrumb writes here, in shutdown and in recordFailedRun.
    char path[512] = "";
    if (!settingsFilePath(path, sizeof(path))) {
        recordError(kModule, 40);
        path[0] = '\0';
        // The run ends at once: the quit is pending before the first message.
        reportSettingsFailure(
            "no settings file can be used: its path is longer than 511 bytes, or "
            "there is no home folder to hold it; nothing is shown",
            nullptr, path);
    }

    // The current mode of adapter 0 is the default resolution.
    char displayDefault[50] = "";
    // A separate Direct3D object used only to read the desktop mode, released further down; if it
    // cannot be made, displayDefault stays empty.
    IDirect3D9* probe = makeDirect3D(D3D_SDK_VERSION);
    if (probe == nullptr) {
        recordError(kModule, 60);
    } else {
        D3DDISPLAYMODE mode;
        if (SUCCEEDED(probe->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
            // A desktop of 1920 by 1080 gives "1920 x 1080", which fits easily in the 50 bytes.
            std::snprintf(displayDefault, sizeof(displayDefault), "%d x %d",
                          static_cast<int>(mode.Width), static_cast<int>(mode.Height));
            displayDefault[sizeof(displayDefault) - 1] = '\0';
        }
    }
    readSettings(path, displayDefault, &settings);
    // Command-line options are applied after the file, so they override its values.
    applySettingOptions(commandLineSettingOptions(), &settings);

    // The projection is set from the file's Display now; createDevice sets it again for a preview
    // window if the aspect came out unusable.
    camera.setProjection(settings);
    manager.init(&settings);

    // Seeds the program's own generator with the millisecond clock, so each run differs.
    kestravo::srand(timeGetTime());
    safeRelease(probe);

    // The star count follows showLevel; the vector is sized to match here and filled by
    // layoutStarSky in initScene.
    starCount = starCountFor(settings.showLevel);
    stars.assign(static_cast<std::size_t>(starCount), Particle());

    // The whole path is kept, however long: a cut path would name another file.
    iniPath = path;
    makeSettingsFolder(iniPath);
    // Cleared so that tellUnwritable reports only an error raised by this write.
    errno = 0;
    if (!iniPath.empty() && !writeBreadcrumb(iniPath, "START", 0)) {
        tellUnwritable(iniPath, &breadcrumbFailureTold);
    }
}

// Non-positive sizes are refused before the casts to DWORD. A cap of 0 counts as no limit; with
// MaxTextureWidth 4096, a width of 8192 is refused.
bool ScreenMainHost::sizeFits(int width, int height) const {
    if (width <= 0 || height <= 0) {
        return false;
    }
    return (caps.MaxTextureWidth == 0 || static_cast<DWORD>(width) <= caps.MaxTextureWidth) &&
           (caps.MaxTextureHeight == 0 || static_cast<DWORD>(height) <= caps.MaxTextureHeight);
}

// The window's outer size decides between the preview and full screen in createDevice; anything
// under 640 by 480 counts as a preview.
HRESULT ScreenMainHost::create(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) {
        recordError(kModule, 165);
        return E_FAIL;
    }
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;

    direct3D = makeDirect3D(D3D_SDK_VERSION);
    if (direct3D == nullptr) {
        recordError(kModule, 168);
        return E_FAIL;
    }
    // HAL caps first and reference-device caps as the fallback; they stay in caps for sizeFits and
    // the shader-version checks.
    if (FAILED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)) &&
        FAILED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, &caps))) {
        recordError(kModule, 171);
        return E_FAIL;
    }
    return createDevice(window, width, height);
}

HRESULT ScreenMainHost::createDevice(HWND window, int width, int height) {
    const D3DCAPS9& deviceCaps = caps;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    DWORD vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    DWORD groupFlag = 0;

    D3DDISPLAYMODE mode;
    // Preview branch: one head, windowed, back buffer the size of the window in the desktop
    // format. hDeviceWindow 0 lets Direct3D use the focus window given to CreateDevice.
    if (width < 640 || height < 480) {
        // A small window (the preview): windowed, and the settings now describe the window.
        if (FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
            recordError(kModule, 174);
            return E_FAIL;
        }
        headCount = 1;
        presentParams.assign(1, D3DPRESENT_PARAMETERS{});
        D3DPRESENT_PARAMETERS& params = presentParams[0];
        params.BackBufferWidth = static_cast<UINT>(width);
        params.BackBufferHeight = static_cast<UINT>(height);
        params.BackBufferFormat = mode.Format;
        params.BackBufferCount = 1;
        params.MultiSampleType = D3DMULTISAMPLE_NONE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = 0;
        params.Windowed = 1;
        params.EnableAutoDepthStencil = 0;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        params.FullScreen_RefreshRateInHz = 0;
        params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        // From here on the display size is the window's, so the main depth buffer, the sky quad
        // and the failure messages all use it.
        settings.displayHeight = height;
        settings.displayWidth = width;
        // A "Display" without a usable aspect (empty, text, 0 x 0) would leave the camera's
        // projection undefined and every frame black: the window's aspect stands in.
        float aspect = camera.getAspect();
        if (!std::isfinite(aspect) || aspect <= 0.0f) {
            camera.setProjection(settings);
        }
    } else {
        if (FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
            recordError(kModule, 195);
            return E_FAIL;
        }
        // With MultiHead, one head per adapter in the group, otherwise one; the clamp keeps
        // presentParams[0] in existence.
        headCount = settings.multiHead ? static_cast<int>(deviceCaps.NumberOfAdaptersInGroup) : 1;
        if (headCount < 1) {
            headCount = 1;
        }
        presentParams.assign(static_cast<std::size_t>(headCount), D3DPRESENT_PARAMETERS{});
        D3DPRESENT_PARAMETERS& head0 = presentParams[0];
        // Head 0 uses the size from the settings, not the monitor's mode; a size the monitor lacks
        // is reported after creation through isAdapterMode.
        head0.BackBufferWidth = static_cast<UINT>(settings.displayWidth);
        head0.BackBufferHeight = static_cast<UINT>(settings.displayHeight);
        head0.BackBufferFormat = mode.Format;
        head0.BackBufferCount = 1;
        head0.MultiSampleType = D3DMULTISAMPLE_NONE;
        head0.SwapEffect = D3DSWAPEFFECT_DISCARD;
        head0.hDeviceWindow = window;
        head0.Windowed = 0;
        head0.EnableAutoDepthStencil = 0;
        head0.AutoDepthStencilFormat = D3DFMT_D16;
        head0.FullScreen_RefreshRateInHz = mode.RefreshRate;
        head0.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

        // Each further head starts as a copy of head 0, then takes its own adapter's size, format
        // and refresh rate, and gets its own window owned by the main window.
        for (int head = 1; head < headCount; ++head) {
            D3DPRESENT_PARAMETERS& params = presentParams[static_cast<std::size_t>(head)];
            params = presentParams[0];
            D3DDISPLAYMODE headMode;
            if (FAILED(direct3D->GetAdapterDisplayMode(static_cast<UINT>(head), &headMode))) {
                recordError(kModule, 219);
                return E_FAIL;
            }
            params.FullScreen_RefreshRateInHz = headMode.RefreshRate;
            params.BackBufferFormat = headMode.Format;
            params.BackBufferHeight = headMode.Height;
            params.BackBufferWidth = headMode.Width;

            WNDCLASSEXA windowClass;
            windowClass.cbSize = sizeof(WNDCLASSEXA);
            windowClass.style = CS_CLASSDC;
            windowClass.lpfnWndProc = DefScreenSaverProc;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = "multihead";
            RegisterClassExA(&windowClass);  // fails from the second head on; that is fine
            params.hDeviceWindow =
                CreateWindowExA(0, "multihead", "multihead", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                static_cast<int>(headMode.Width), static_cast<int>(headMode.Height),
                                window, nullptr, GetModuleHandleA(nullptr), nullptr);
        }
        // With MultiHead the device drives the adapter group, even a group of one monitor, so
        // that monitors added while the saver runs show the picture too.
        if (settings.multiHead) {
            groupFlag = D3DCREATE_ADAPTERGROUP_DEVICE;
        }
    }

    // A pixel shader below 1.1 sends every attempt to the reference device; a vertex shader below
    // 1.1 means software vertex processing.
    if (deviceCaps.PixelShaderVersion < D3DPS_VERSION(1, 1)) {
        deviceType = D3DDEVTYPE_REF;
    }
    if (deviceCaps.VertexShaderVersion < D3DVS_VERSION(1, 1)) {
        vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }

    // A back buffer the device cannot hold (an unparsable, negative or huge "Display") is
    // refused here, as the device would refuse it, instead of being allocated.
    bool sizesFit = true;
    // Every head's back buffer must fit; one that does not skips all attempts, so device stays
    // null and the failure is reported below.
    for (const D3DPRESENT_PARAMETERS& params : presentParams) {
        sizesFit = sizesFit && sizeFits(static_cast<int>(params.BackBufferWidth),
                                        static_cast<int>(params.BackBufferHeight));
    }
    struct Attempt {
        D3DDEVTYPE type;
        DWORD flags;
    };
    // The attempts are tried in order until one succeeds: the chosen type and vertex processing,
    // then the same type with software processing, then the reference device; the group flag is
    // kept in each.
    const Attempt attempts[3] = {
        {deviceType, vertexProcessing | groupFlag},
        {deviceType, D3DCREATE_SOFTWARE_VERTEXPROCESSING | groupFlag},
        {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING | groupFlag},
    };
    for (const Attempt& attempt : attempts) {
        if (!sizesFit) {
            break;
        }
        if (SUCCEEDED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, attempt.type, window,
                                             attempt.flags, presentParams.data(), &device))) {
            break;
        }
        // Cleared after a failed attempt so that the null check after the loop sees the failure.
        device = nullptr;
    }
    const std::string displaySize = sizeText(settings.displayWidth, settings.displayHeight);
    // A preview failure names the window's size and no key; a full-screen failure names the
    // Display size and its key.
    if (device == nullptr) {
        recordError(kModule, 316);
        if (presentParams[0].Windowed) {
            reportSettingsFailure("cannot create a " + sizeText(width, height) + " window device",
                                  nullptr, iniPath);
        } else {
            reportSettingsFailure("cannot create a " + displaySize + " full-screen device",
                                  "Display", iniPath);
        }
        return E_FAIL;
    }

    // The main depth buffer is the display size (the window's in a preview) and stays bound with
    // the back buffer; on failure mainDepth stays null.
    if (!sizeFits(settings.displayWidth, settings.displayHeight) ||
        FAILED(device->CreateDepthStencilSurface(
            static_cast<UINT>(settings.displayWidth), static_cast<UINT>(settings.displayHeight),
            D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &mainDepth, nullptr))) {
        mainDepth = nullptr;
        reportSettingsFailure("cannot create a " + displaySize + " depth buffer", "Display",
                              iniPath);
        return E_FAIL;
    }
    device->SetDepthStencilSurface(mainDepth);
    // Full screen only. A Display the monitor does not list is reported, but creation still
    // returns S_OK.
    if (!presentParams[0].Windowed &&
        !isAdapterMode(settings.displayWidth, settings.displayHeight, mode.Format)) {
        reportSettingsFailure("the monitor has no " + displaySize +
                                  " mode: the show is drawn at that size and scaled to fit the "
                                  "monitor, keeping its shape",
                              "Display", iniPath);
    }
    return S_OK;
}

// When the adapter lists no modes in this format the size is accepted; otherwise it looks for an
// exact match, so 1366 x 768 on a monitor without that mode gives false.
bool ScreenMainHost::isAdapterMode(int width, int height, D3DFORMAT format) const {
    UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
    if (count == 0) {
        return true;  // nothing known of the monitor's modes: nothing to tell
    }
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode;
        if (SUCCEEDED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode)) &&
            static_cast<int>(mode.Width) == width && static_cast<int>(mode.Height) == height) {
            return true;
        }
    }
    return false;
}

// A single-level A8R8G8B8 render-target texture in the default pool, at the Buffer size, and its
// level-0 surface. If only the surface fails, the texture stays in target and shutdown releases
// it.
HRESULT ScreenMainHost::createTarget(RenderTarget* target) {
    if (!sizeFits(settings.bufferWidth, settings.bufferHeight) ||
        FAILED(device->CreateTexture(
            static_cast<UINT>(settings.bufferWidth), static_cast<UINT>(settings.bufferHeight), 1,
            D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target->texture, nullptr))) {
        target->texture = nullptr;
        reportSettingsFailure("cannot create " +
                                  sizeText(settings.bufferWidth, settings.bufferHeight) +
                                  " render targets",
                              "Buffer", iniPath);
        return E_FAIL;
    }
    if (FAILED(target->texture->GetSurfaceLevel(0, &target->surface))) {
        target->surface = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ScreenMainHost::initScene() {
    // create must have succeeded; createTarget below uses the device without checking it.
    if (device == nullptr) {
        return E_FAIL;
    }
    if (FAILED(painter.create(device, &settings)) || FAILED(background.create(device))) {
        return E_FAIL;
    }

    // The offscreen targets are no larger than the picture needs; a Buffer the device cannot
    // hold is refused below with its own value.
    if (sizeFits(settings.bufferWidth, settings.bufferHeight)) {
        const OffscreenSize size = offscreenSizeFor(settings.displayWidth, settings.displayHeight,
                                                    settings.bufferWidth, settings.bufferHeight);
        // Every offscreen target and targetDepth share this one size.
        settings.bufferWidth = size.width;
        settings.bufferHeight = size.height;
    }
    // Targets are made in the order glow, smoke (only with smoke on), light map, scratch. Without
    // smoke, smokeTarget stays null, which prepareTargets checks.
    if (FAILED(createTarget(&glowTarget))) {
        return E_FAIL;
    }
    if (settings.smoke) {
        if (FAILED(createTarget(&smokeTarget))) {
            return E_FAIL;
        }
        // Default-pool contents start undefined, so the smoke and glow targets are cleared to
        // black before the first frame accumulates into them.
        device->ColorFill(smokeTarget.surface, nullptr, kBlack);
    }
    if (FAILED(createTarget(&lightMap)) || FAILED(createTarget(&scratchTarget))) {
        return E_FAIL;
    }
    // targetDepth goes with the offscreen targets in bindTarget, and mainDepth with the back
    // buffer; each depth buffer has to match the size of its target.
    if (FAILED(device->CreateDepthStencilSurface(
            static_cast<UINT>(settings.bufferWidth), static_cast<UINT>(settings.bufferHeight),
            D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &targetDepth, nullptr))) {
        targetDepth = nullptr;
        return E_FAIL;
    }
    device->ColorFill(glowTarget.surface, nullptr, kBlack);

    if (settings.smoke) {
        // Smoke is primed before the first frame, so it is already in the air when the show
        // starts.
        manager.primeSmoke(settings.particleLevel, &wind, &camera);
    }
    layoutStarSky(stars.data(), starCount, settings.showLevel);
    return S_OK;
}

// Keeps pass names only while tracePasses has handed in a vector.
void ScreenMainHost::trace(const char* pass) {
    if (passTrace != nullptr) {
        passTrace->emplace_back(pass);
    }
}

void ScreenMainHost::bindTarget(IDirect3DSurface9* surface, IDirect3DSurface9* depth) {
    device->SetRenderTarget(0, surface);
    device->SetDepthStencilSurface(depth);
}

void ScreenMainHost::renderFrame() {
    if (device == nullptr) {
        return;
    }
    {
        PassEvent event("simulation");
        launchDirector.step(&camera);
        camera.update();
        // The simulation runs before the clear, so a frame that stops at the clear has still
        // advanced the camera, the wind and the fireworks.
        camera.applyTransforms(device);  // a failure leaves last frame's transforms; go on
        wind.update();
        manager.update(&wind, &camera);
    }
    {
        PassEvent event("clear");
        // GetRenderTarget adds a reference, so the previous frame's one is released first.
        // backBuffer is then kept through the frame for bindTarget, copyToHeads and captureFrame.
        safeRelease(backBuffer);
        if (FAILED(device->GetRenderTarget(0, &backBuffer))) {
            safeRelease(backBuffer);
            return;
        }
        // Colour goes to black and depth to 1.0, the far plane; if the clear fails, the frame ends
        // with nothing presented.
        if (FAILED(
                device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0))) {
            return;
        }
    }
    // The order matters: drawLightMap fills lightMap before drawGround samples it, and the sky
    // lies on the far plane under everything else. If BeginScene fails, the passes are skipped but
    // the frame is still copied, captured and presented.
    if (SUCCEEDED(device->BeginScene())) {
        prepareTargets();
        drawSky();
        drawLightMap();
        if (settings.reflect) {
            drawMirrorPass();
        }
        if (settings.back) {
            drawGround();
            drawTowerDepth();
        }
        // Set before the fireworks whatever passes ran before them, so the fireworks do not depend
        // on state left by the mirror or background passes.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        drawFireworks();
        if (settings.effect) {
            drawGlow();
        }
        if (settings.smoke) {
            drawSmokeLayer();
        }
        if (settings.effect) {
            drawScreenEffect();
        }
        device->EndScene();
    }
    PassEvent event("present/read-back");
    copyToHeads();
    captureFrame(device, backBuffer);
    // A failed Present leads to a Reset with the same parameters; the frame is dropped and the
    // next one tries again.
    if (FAILED(device->Present(nullptr, nullptr, 0, nullptr))) {
        device->Reset(presentParams.data());
    }
}

// Heads 1 and up each get a copy of head 0's back buffer in their own swap chain. The first
// failure stops the copies for this frame, and every reference taken is released on each path.
void ScreenMainHost::copyToHeads() {
    for (int head = 1; head < headCount; ++head) {
        IDirect3DSwapChain9* swapChain = nullptr;
        if (FAILED(device->GetSwapChain(static_cast<UINT>(head), &swapChain))) {
            safeRelease(swapChain);
            return;
        }
        IDirect3DSurface9* headBuffer = nullptr;
        if (FAILED(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &headBuffer))) {
            safeRelease(headBuffer);
            safeRelease(swapChain);
            return;
        }
        HRESULT copied = copyKeepingAspect(headBuffer);
        safeRelease(headBuffer);
        safeRelease(swapChain);
        if (FAILED(copied)) {
            return;
        }
    }
}

// A head of another shape than head 0 shows the picture at its own aspect, centred between
// black bars, never stretched.
HRESULT ScreenMainHost::copyKeepingAspect(IDirect3DSurface9* headBuffer) {
    // source is head 0's back buffer and dest is this head's back buffer.
    D3DSURFACE_DESC source{}, dest{};
    if (FAILED(backBuffer->GetDesc(&source)) || FAILED(headBuffer->GetDesc(&dest))) {
        return E_FAIL;
    }
    RECT whole{0, 0, static_cast<std::int32_t>(dest.Width), static_cast<std::int32_t>(dest.Height)};
    // When the fitted rectangle is the whole buffer, the shapes match and one plain stretch is
    // enough. Otherwise, as with a 1920 x 1080 picture on a 1280 x 1024 head, which needs 1280 x
    // 720 to keep its shape, the head is cleared black first so the bars are black.
    RECT fitted = fitKeepingAspect(source.Width, source.Height, whole);
    if (fitted.left == whole.left && fitted.top == whole.top && fitted.right == whole.right &&
        fitted.bottom == whole.bottom) {
        return device->StretchRect(backBuffer, nullptr, headBuffer, nullptr, D3DTEXF_LINEAR);
    }
    device->ColorFill(headBuffer, nullptr, kBlack);
    return device->StretchRect(backBuffer, nullptr, headBuffer, &fitted, D3DTEXF_LINEAR);
}

void ScreenMainHost::prepareTargets() {
    trace("prepareTargets");
    PassEvent event("prepare targets");
    // On a cut frame the glow and smoke targets are emptied, so nothing from before the cut
    // carries over, and the smoke layer is drawn once here as well as later in the frame.
    if (camera.isCutFrame()) {
        device->ColorFill(glowTarget.surface, nullptr, kBlack);
        if (smokeTarget.surface != nullptr) {
            device->ColorFill(smokeTarget.surface, nullptr, kBlack);
        }
        if (settings.smoke) {
            drawSmokeLayer();
        }
    }
    // Clear acts on the bound depth surface, so scratch and targetDepth are bound just for the Z
    // clear, then the back buffer and mainDepth are restored for the sky.
    bindTarget(scratchTarget.surface, targetDepth);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    bindTarget(backBuffer, mainDepth);
}

void ScreenMainHost::drawSky() {
    trace("drawSky");
    PassEvent event("sky");
    // The sky spans the display size, which in a preview is the window's size set in createDevice.
    painter.drawSkyGradient(device, camera, static_cast<float>(settings.displayWidth),
                            static_cast<float>(settings.displayHeight));
    painter.beginSprites(camera);
    drawStarSky(stars.data(), starCount, device, &painter);
    painter.endBatch();
}

void ScreenMainHost::drawLightMap() {
    trace("drawLightMap");
    PassEvent event("light map");
    // The light map gets this dim grey every frame, also with back off, where no lights are drawn
    // into it.
    device->ColorFill(lightMap.surface, nullptr, D3DCOLOR_ARGB(255, 5, 5, 5));
    if (settings.back) {
        bindTarget(lightMap.surface, targetDepth);
        // MAX blending: where scene lights overlap, each channel keeps the brighter value instead
        // of adding up.
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
        painter.beginLights();
        manager.drawSceneLights(device, &painter);
        painter.endBatch();
        bindTarget(backBuffer, mainDepth);
        background.beginDisc(camera, lightMap.texture);
        // The disc is drawn on the back buffer from the light map and painter texture 1, the
        // ground texture.
        background.drawDisc(device, painter.textureAt(1));
        background.endEffect();
    }
    // Restores ADD, which the MAX above replaced; drawGround and the fireworks draw after this.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

void ScreenMainHost::drawMirrorPass() {
    trace("drawMirrorPass");
    PassEvent event("mirror");
    // The scratch target is cleared, the reflections are drawn into it with the mirrored matrices,
    // and it is laid over the back buffer with blending. drawScreenQuad takes right and bottom
    // before the texture, then left and top.
    device->ColorFill(scratchTarget.surface, nullptr, kBlack);
    bindTarget(scratchTarget.surface, targetDepth);
    painter.beginMirroredSprites(camera);
    manager.drawMirrored(device, &painter);
    painter.endBatch();
    painter.beginMirroredBelts(camera);
    manager.drawRibbons(device, &painter);
    painter.endBatch();
    bindTarget(backBuffer, mainDepth);
    drawScreenQuad(static_cast<float>(settings.displayWidth) - 1.0f,
                   static_cast<float>(settings.displayHeight) - 1.0f, scratchTarget.texture, 0.0f,
                   0.0f, kWhite, true);
}

void ScreenMainHost::drawGround() {
    trace("drawGround");
    PassEvent event("ground");
    // This samples lightMap.texture, which drawLightMap has filled earlier in the same frame.
    background.beginMap(camera, lightMap.texture);
    background.drawMapAndTower(device);
    background.endEffect();
}

void ScreenMainHost::drawTowerDepth() {
    trace("drawTowerDepth");
    PassEvent event("tower depth");
    // The unlit tower goes into the scratch target and targetDepth, then the back buffer is bound
    // again for the passes that follow.
    bindTarget(scratchTarget.surface, targetDepth);
    background.drawUnlit(device);
    bindTarget(backBuffer, mainDepth);
}

void ScreenMainHost::drawFireworks() {
    trace("drawFireworks");
    PassEvent event("fireworks");
    // Sprites and ribbons are drawn in separate effect batches, each closed by endBatch before the
    // next begins.
    painter.beginSprites(camera);
    manager.drawMain(device, &painter);
    painter.endBatch();
    painter.beginBelts(camera);
    manager.drawRibbons(device, &painter);
    painter.endBatch();
}

void ScreenMainHost::shutdown() {
    // Clearing and shrinking frees the per-head parameters' memory.
    presentParams.clear();
    presentParams.shrink_to_fit();
    manager.release();
    painter.release();
    background.release();
    // Targets and depth surfaces are released before the device, and the device before the
    // Direct3D object that made it.
    releaseTarget(&glowTarget);
    releaseTarget(&smokeTarget);
    releaseTarget(&lightMap);
    releaseTarget(&scratchTarget);
    safeRelease(targetDepth);
    safeRelease(backBuffer);
    safeRelease(mainDepth);
    safeRelease(device);
    safeRelease(direct3D);
    errno = 0;
    // The end breadcrumb is written only when a settings path exists; a failed write is said once,
    // as at start.
    if (!iniPath.empty() && !writeBreadcrumbEnd(iniPath)) {
        tellUnwritable(iniPath, &breadcrumbFailureTold);
    }
}

void ScreenMainHost::recordFailedRun() {
    errno = 0;
    // Writes only when a failure location was recorded (line not 0), so a run lost without a
    // recorded error leaves the breadcrumb as it is.
    if (errorLocation().line != 0 && !iniPath.empty() && !writeBreadcrumbEnd(iniPath)) {
        tellUnwritable(iniPath, &breadcrumbFailureTold);
    }
}

}  // namespace kestravo
