/*
 * Keeps the Wayland surfaces that stand for the saver's windows and gives each one a role on the
 * compositor: a layer-shell surface on an output while covering full screen with a layer shell,
 * else an xdg toplevel, full screen when it has an output. The compositor's configure events
 * settle each surface's size; a surface without an EGL window then shows a black shared-memory
 * buffer. Covers (window 0) fill every output that no window holds, are made again by
 * coverNewOutputs and go when their output goes. Window handles count up from kFirstWaylandWindow,
 * and frame callbacks tell whether the compositor has shown a window's last frame.
 */
#include "platform/wayland/wayland_surfaces.h"

#include <epoxy/egl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-egl.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>

#include "platform/wayland/layer_shell_protocol.h"

namespace kestravo {

namespace {

// Above every X11 window id and every headless window.
constexpr HWND kFirstWaylandWindow = HWND(2) << 32;
// A frame callback that has not come by then is taken as a hidden surface's.
constexpr std::chrono::milliseconds kFrameTimeout{250};
constexpr const char* kSaverTitle = "Screen Saver";

// A layer surface's configure carries the size itself; zero in either size is replaced in
// configured.
void layerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                    std::uint32_t width, std::uint32_t height) {
    auto* surface = static_cast<WaylandSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    surface->owner->configured(*surface, int(width), int(height));
}

void layerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* surface = static_cast<WaylandSurface*>(data);
    surface->owner->roleClosed(*surface);
}

const zwlr_layer_surface_v1_listener layerListener = {layerConfigure, layerClosed};

// The size comes from the toplevel configure that arrived before this event and was kept in
// pendingWidth and pendingHeight.
void xdgConfigure(void* data, xdg_surface* xdgSurface, std::uint32_t serial) {
    auto* surface = static_cast<WaylandSurface*>(data);
    xdg_surface_ack_configure(xdgSurface, serial);
    surface->owner->configured(*surface, surface->pendingWidth, surface->pendingHeight);
}

const xdg_surface_listener xdgSurfaceListener = {xdgConfigure};

// Only kept: the size takes effect when the xdg_surface configure that ends the sequence comes; 0
// means the client chooses.
void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
    auto* surface = static_cast<WaylandSurface*>(data);
    surface->pendingWidth = width;
    surface->pendingHeight = height;
}

// The surface and its role stay; the callback decides what closing means.
void toplevelClose(void* data, xdg_toplevel*) {
    auto* surface = static_cast<WaylandSurface*>(data);
    if (surface->owner->closeRequested) {
        surface->owner->closeRequested(surface->window);
    }
}

// Empty handlers fill the listener's slots for events this code does not use.
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener toplevelListener = {toplevelConfigure, toplevelClose, toplevelBounds,
                                                toplevelCapabilities};

// Once the callback is forgotten, the surface no longer has a frame asked.
void frameDone(void* data, wl_callback*, std::uint32_t) {
    static_cast<WaylandSurface*>(data)->forgetFrame();
}

const wl_callback_listener frameListener = {frameDone};

// A black buffer of the size (XRGB8888 in shared memory: a new file is all zeros).
wl_buffer* blackBuffer(wl_shm* shm, int width, int height) {
    if (shm == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    int fd = memfd_create("kestravo-black", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::int32_t stride = width * 4;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, off_t(stride) * height) == 0) {
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, stride * height);
        buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

}  // namespace

// With a callback asked at t=0, the frame is not due at 249 ms and is due at 250 ms, whether or
// not the callback came.
bool WaylandSurface::frameDue(std::chrono::steady_clock::time_point now) const {
    return frameCallback_ == nullptr || now - frameAsked_ >= kFrameTimeout;
}

// Any earlier callback is dropped first, so at most one is outstanding; the request takes effect
// with the surface's next commit.
void WaylandSurface::askFrame(std::chrono::steady_clock::time_point now) {
    forgetFrame();
    frameCallback_ = wl_surface_frame(surface);
    wl_callback_add_listener(frameCallback_, &frameListener, this);
    frameAsked_ = now;
}

void WaylandSurface::forgetFrame() {
    if (frameCallback_ != nullptr) {
        wl_callback_destroy(frameCallback_);
        frameCallback_ = nullptr;
    }
}

// The hook is cleared in the destructor, so removed outputs never reach a destroyed object.
WaylandScreens::WaylandScreens(WaylandConnection& connection)
    : connection_(connection), nextWindow_(kFirstWaylandWindow) {
    connection_.outputRemoved = [this](WaylandOutput& output) { outputRemoved(output); };
}

// Each call erases the surface it destroys, so taking the last one each time ends with the list
// empty.
WaylandScreens::~WaylandScreens() {
    connection_.outputRemoved = nullptr;
    while (!surfaces_.empty()) {
        destroySurface(surfaces_.back().get());
    }
    if (connection_.alive()) {
        wl_display_flush(connection_.display());
    }
}

unsigned WaylandScreens::eglPlatform() const {
    return EGL_PLATFORM_WAYLAND_KHR;
}

// The list owns the surface through a unique_ptr, so the returned reference stays valid until
// destroySurface; it has no role yet.
WaylandSurface& WaylandScreens::makeSurface(HWND window) {
    auto surface = std::make_unique<WaylandSurface>();
    surface->owner = this;
    surface->window = window;
    surface->surface = wl_compositor_create_surface(connection_.compositor());
    surfaces_.push_back(std::move(surface));
    return *surfaces_.back();
}

// The role's objects go before the wl_surface they belong to; after the erase the pointer must not
// be used.
void WaylandScreens::destroySurface(WaylandSurface* surface) {
    dropRole(*surface);
    surface->forgetFrame();
    if (surface->eglWindow != nullptr) {
        wl_egl_window_destroy(surface->eglWindow);
    }
    if (surface->black != nullptr) {
        wl_buffer_destroy(surface->black);
    }
    wl_surface_destroy(surface->surface);
    std::erase_if(surfaces_, [surface](const auto& kept) { return kept.get() == surface; });
}

// Returns whether a configure came for the new role within three roundtrips; false as well when
// the connection has neither a layer shell nor xdg_wm_base.
bool WaylandScreens::giveRole(WaylandSurface& surface, WaylandOutput* output) {
    // A surface that showed a picture before must be empty when it takes a new role.
    wl_surface_attach(surface.surface, nullptr, 0, 0);
    wl_surface_commit(surface.surface);
    // Reset so that the wait below ends only on this role's own configure.
    surface.configured = false;
    surface.output = output;
    // Anchoring all four edges with size 0 makes the compositor size the surface to the output;
    // exclusive zone -1 keeps other surfaces' zones from moving it.
    if (connection_.layerShell() != nullptr && fullScreen_) {
        surface.layer = zwlr_layer_shell_v1_get_layer_surface(
            connection_.layerShell(), surface.surface, output->output,
            cover_.background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND
                              : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
            cover_.purpose);
        zwlr_layer_surface_v1_add_listener(surface.layer, &layerListener, &surface);
        zwlr_layer_surface_v1_set_anchor(surface.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(surface.layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(surface.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            surface.layer, cover_.takesKeyboard
                               ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                               : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    } else if (connection_.wmBase() != nullptr) {
        surface.xdgSurface = xdg_wm_base_get_xdg_surface(connection_.wmBase(), surface.surface);
        xdg_surface_add_listener(surface.xdgSurface, &xdgSurfaceListener, &surface);
        surface.toplevel = xdg_surface_get_toplevel(surface.xdgSurface);
        xdg_toplevel_add_listener(surface.toplevel, &toplevelListener, &surface);
        xdg_toplevel_set_title(surface.toplevel, kSaverTitle);
        xdg_toplevel_set_app_id(surface.toplevel, "kestravo");
        // An own window (no output) stays a plain toplevel sized by its own width and height.
        if (output != nullptr) {
            xdg_toplevel_set_fullscreen(surface.toplevel, output->output);
        }
    } else {
        return false;
    }
    // The first commit without a buffer is what asks the compositor for the role's first
    // configure.
    wl_surface_commit(surface.surface);
    for (int round = 0; round < 3 && !surface.configured; ++round) {
        if (wl_display_roundtrip(connection_.display()) < 0) {
            return false;
        }
    }
    return surface.configured;
}

// The toplevel goes before its xdg_surface; the wl_surface and its buffers stay for a later role.
void WaylandScreens::dropRole(WaylandSurface& surface) {
    if (surface.layer != nullptr) {
        zwlr_layer_surface_v1_destroy(surface.layer);
        surface.layer = nullptr;
    }
    if (surface.toplevel != nullptr) {
        xdg_toplevel_destroy(surface.toplevel);
        surface.toplevel = nullptr;
    }
    if (surface.xdgSurface != nullptr) {
        xdg_surface_destroy(surface.xdgSurface);
        surface.xdgSurface = nullptr;
    }
    surface.output = nullptr;
    surface.configured = false;
}

// For example, a toplevel configured 0×0 keeps its 600×480, and a layer surface configured 0×0 on
// a 1920×1080 output takes 1920×1080.
void WaylandScreens::configured(WaylandSurface& surface, int width, int height) {
    if (width <= 0 || height <= 0) {
        // The compositor leaves the size to the client: the output's, or the window's own.
        width = surface.output != nullptr ? surface.output->width : std::max(surface.width, 1);
        height = surface.output != nullptr ? surface.output->height : std::max(surface.height, 1);
    }
    surface.width = width;
    surface.height = height;
    surface.configured = true;
    // A surface drawn with EGL is resized in place; any other shows black until a picture replaces
    // it.
    if (surface.eglWindow != nullptr) {
        wl_egl_window_resize(surface.eglWindow, width, height, 0, 0);
    } else {
        showBlack(surface);
    }
}

// Each call makes a buffer of the current size; when none can be made nothing is attached and the
// surface shows what it had.
void WaylandScreens::showBlack(WaylandSurface& surface) {
    if (surface.black != nullptr) {
        wl_buffer_destroy(surface.black);
    }
    surface.black = blackBuffer(connection_.shm(), surface.width, surface.height);
    if (surface.black == nullptr) {
        return;
    }
    wl_surface_attach(surface.surface, surface.black, 0, 0);
    wl_surface_damage(surface.surface, 0, 0, surface.width, surface.height);
    wl_surface_commit(surface.surface);
}

// The compositor took the role away (its output has gone): a cover goes with it, a window stays
// without a place on the screens.
void WaylandScreens::roleClosed(WaylandSurface& surface) {
    // Window 0 marks a cover, which has no handle to keep.
    if (surface.window == 0) {
        destroySurface(&surface);
    } else {
        dropRole(surface);
    }
}

// Collected first, because roleClosed may erase surfaces from the list being walked.
void WaylandScreens::outputRemoved(WaylandOutput& output) {
    std::vector<WaylandSurface*> on;
    for (const auto& surface : surfaces_) {
        if (surface->output == &output) {
            on.push_back(surface.get());
        }
    }
    for (WaylandSurface* surface : on) {
        roleClosed(*surface);
    }
}

// The first surface on the output; a null output finds a surface that has none.
WaylandSurface* WaylandScreens::onOutput(const WaylandOutput* output) const {
    for (const auto& surface : surfaces_) {
        if (surface->output == output) {
            return surface.get();
        }
    }
    return nullptr;
}

// The first output takes the saver's window and coverNewOutputs covers the rest; fullScreen_ and
// the style are kept even when there is no output, for covers made later.
HWND WaylandScreens::coverOutputs(const CoverStyle& style) {
    fullScreen_ = true;
    cover_ = style;
    std::vector<WaylandOutput*> outputs = connection_.outputs();
    if (outputs.empty()) {
        return 0;
    }
    HWND saver = nextWindow_++;
    WaylandSurface& surface = makeSurface(saver);
    surface.width = outputs.front()->width;
    surface.height = outputs.front()->height;
    if (!giveRole(surface, outputs.front())) {
        destroySurface(&surface);
        return 0;
    }
    coverNewOutputs();
    return saver;
}

// A cover whose role fails is destroyed, so a later call tries that output again.
void WaylandScreens::coverNewOutputs() {
    if (!fullScreen_) {
        return;
    }
    for (WaylandOutput* output : connection_.outputs()) {
        if (onOutput(output) == nullptr) {
            WaylandSurface& cover = makeSurface(0);
            if (!giveRole(cover, output)) {
                destroySurface(&cover);
            }
        }
    }
}

// fullScreen_ false makes giveRole choose a toplevel even when a layer shell exists; the title
// replaces the default one given with the role.
HWND WaylandScreens::openWindow(int width, int height, const char* title) {
    fullScreen_ = false;
    HWND window = nextWindow_++;
    WaylandSurface& surface = makeSurface(window);
    surface.width = width;
    surface.height = height;
    if (!giveRole(surface, nullptr)) {
        destroySurface(&surface);
        return 0;
    }
    xdg_toplevel_set_title(surface.toplevel, title);
    return window;
}

// A child gets no role: it shows nowhere until placeWindow puts it on an output.
HWND WaylandScreens::createChild(int width, int height) {
    HWND window = nextWindow_++;
    WaylandSurface& surface = makeSurface(window);
    surface.width = std::max(1, width);
    surface.height = std::max(1, height);
    return window;
}

void WaylandScreens::destroyWindow(HWND window) {
    WaylandSurface* surface = surfaceOf(window);
    if (surface == nullptr) {
        return;
    }
    WaylandOutput* output = surface->output;
    destroySurface(surface);
    // The output it held is bare now and gets a cover.
    if (output != nullptr) {
        coverNewOutputs();
    }
}

// Only windows on an output count, never covers; one without a pending frame is enough.
bool WaylandScreens::showFrameWanted() const {
    return std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& surface) {
        return surface->window != 0 && surface->output != nullptr && !surface->framePending();
    });
}

void WaylandScreens::askShowFrames(std::chrono::steady_clock::time_point now) {
    for (const auto& surface : surfaces_) {
        if (surface->window != 0 && surface->output != nullptr && !surface->framePending()) {
            surface->askFrame(now);
        }
    }
}

// Handle 0 never matches, so covers are never found by handle.
WaylandSurface* WaylandScreens::surfaceOf(HWND window) const {
    for (const auto& surface : surfaces_) {
        if (window != 0 && surface->window == window) {
            return surface.get();
        }
    }
    return nullptr;
}

WaylandSurface* WaylandScreens::surfaceOf(wl_surface* native) const {
    for (const auto& surface : surfaces_) {
        if (surface->surface == native) {
            return surface.get();
        }
    }
    return nullptr;
}

// One mode per output; the refresh is divided by 1000 to the nearest whole, for example 59940 →
// 60.
std::vector<AdapterInfo> WaylandScreens::adapters() {
    std::vector<AdapterInfo> adapters;
    for (const WaylandOutput* output : connection_.outputs()) {
        AdapterInfo adapter;
        adapter.currentMode = D3DDISPLAYMODE{UINT(output->width), UINT(output->height),
                                             UINT((output->refresh + 500) / 1000), D3DFMT_X8R8G8B8};
        adapter.modes = {adapter.currentMode};
        adapter.x = output->x;
        adapter.y = output->y;
        adapters.push_back(adapter);
    }
    return adapters;
}

// A surface on no output is placed at 0,0; each size is at least 1.
bool WaylandScreens::windowRect(HWND window, RECT* rect) {
    const WaylandSurface* surface = surfaceOf(window);
    if (surface == nullptr) {
        return false;
    }
    int x = surface->output != nullptr ? surface->output->x : 0;
    int y = surface->output != nullptr ? surface->output->y : 0;
    *rect = RECT{x, y, x + std::max(1, surface->width), y + std::max(1, surface->height)};
    return true;
}

// The area must match an output's position and size exactly, the last such output winning; any
// other area, or null, takes the window off the screens.
void WaylandScreens::placeWindow(HWND window, const RECT* area) {
    WaylandSurface* surface = surfaceOf(window);
    if (surface == nullptr || !fullScreen_) {
        return;
    }
    WaylandOutput* target = nullptr;
    for (WaylandOutput* output : connection_.outputs()) {
        if (area != nullptr && area->left == output->x && area->top == output->y &&
            area->right - area->left == output->width &&
            area->bottom - area->top == output->height) {
            target = output;
        }
    }
    // Nothing to do when it is already there and configured, or already on no output.
    if (surface->output == target && (target == nullptr || surface->configured)) {
        return;
    }
    dropRole(*surface);
    if (target != nullptr) {
        // Whatever covered the output gives way: a cover goes, another head's window leaves.
        if (WaylandSurface* before = onOutput(target)) {
            if (before->window == 0) {
                destroySurface(before);
            } else {
                dropRole(*before);
            }
        }
        giveRole(*surface, target);
    }
    // The output the window left, if any, gets a cover again.
    coverNewOutputs();
}

// Made once and kept; from then on configured resizes it instead of showing black.
void* WaylandScreens::eglNativeWindow(HWND window) {
    WaylandSurface* surface = surfaceOf(window);
    if (surface == nullptr) {
        return nullptr;
    }
    if (surface->eglWindow == nullptr) {
        surface->eglWindow = wl_egl_window_create(surface->surface, std::max(1, surface->width),
                                                  std::max(1, surface->height));
    }
    return surface->eglWindow;
}

}  // namespace kestravo
