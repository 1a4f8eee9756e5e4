// The display: an X server's monitors through XRandR, or a headless stand-in, plus the
// windows the device presents into.
#include "platform/d3d9/display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <utility>

#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/window_system.h"
#include "platform/d3d9/x11_connection.h"

namespace kestravo {

namespace {

enum class Kind { none, x11, native, headless };

struct DisplayState {
    Kind kind = Kind::none;
    ::Display* x11 = nullptr;
    WindowSystem* native = nullptr;
    bool lost = false;
    int generation = 0;
    AdapterInfo headlessAdapter;
    std::vector<AdapterInfo> overrideList;
    std::optional<D3DCAPS9> halCaps, refCaps;
    int randrMonitors = -1;  // whether the server lists RandR monitors (-1: not asked yet)
    bool failPresent = false;
    std::map<HWND, std::pair<int, int>> headlessWindows;
    HWND nextHeadlessWindow = HWND(1) << 32;  // above every X11 window id
    std::vector<::Display*> retired;          // closed displays, never freed (see closeDisplay)
};

DisplayState& state() {
    static DisplayState s;
    return s;
}

// Xlib calls this when the connection breaks. The display is marked lost; the exit handler
// below then returns instead of ending the process, and every later call fails.
int onIoError(::Display*) {
    state().lost = true;
    return 0;
}

void onIoErrorExit(::Display*, void*) {
    state().lost = true;
}

// Protocol errors (a window that went away, a bad drawable) must not end the process either.
int onError(::Display*, XErrorEvent*) {
    return 0;
}

D3DDISPLAYMODE makeMode(UINT width, UINT height, UINT refresh) {
    return D3DDISPLAYMODE{width, height, refresh, D3DFMT_X8R8G8B8};
}

UINT refreshOf(const XRRModeInfo& mode) {
    if (mode.hTotal == 0 || mode.vTotal == 0) {
        return 60;
    }
    double rate = double(mode.dotClock) / (double(mode.hTotal) * double(mode.vTotal));
    return UINT(rate + 0.5);
}

const XRRModeInfo* findMode(const XRRScreenResources* resources, RRMode id) {
    for (int i = 0; i < resources->nmode; ++i) {
        if (resources->modes[i].id == id) {
            return &resources->modes[i];
        }
    }
    return nullptr;
}

void sortModes(std::vector<D3DDISPLAYMODE>& modes) {
    auto key = [](const D3DDISPLAYMODE& m) { return std::tuple(m.Width, m.Height, m.RefreshRate); };
    std::sort(modes.begin(), modes.end(),
              [&](const auto& a, const auto& b) { return key(a) < key(b); });
    modes.erase(std::unique(modes.begin(), modes.end(),
                            [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                modes.end());
}

// A RandR monitor: its place on the screen and the outputs that show it (none for a monitor
// made up of part of an output, as `xrandr --setmonitor` and Xinerama-style set-ups make).
struct Monitor {
    RECT area;
    std::vector<RROutput> outputs;
};

bool hasRandrMonitors(::Display* display) {
    DisplayState& s = state();
    if (s.randrMonitors < 0) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        s.randrMonitors = XRRQueryExtension(display, &eventBase, &errorBase) &&
                                  XRRQueryVersion(display, &major, &minor) &&
                                  (major > 1 || (major == 1 && minor >= 5))
                              ? 1
                              : 0;
    }
    return s.randrMonitors == 1;
}

bool holds(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom &&
           (outer.left != inner.left || outer.top != inner.top || outer.right != inner.right ||
            outer.bottom != inner.bottom);
}

// An output whose monitor was cut into parts, one of which was deleted, is listed again as a
// monitor of its own over all of them: it is not a monitor beside the others (a picture fitted
// into it would straddle their seams), and goes.
void dropMonitorsHoldingOthers(std::vector<Monitor>& monitors) {
    std::vector<Monitor> kept;
    for (const Monitor& monitor : monitors) {
        bool holdsAnother =
            std::any_of(monitors.begin(), monitors.end(),
                        [&](const Monitor& other) { return holds(monitor.area, other.area); });
        if (!holdsAnother) {
            kept.push_back(monitor);
        }
    }
    monitors = std::move(kept);
}

// The active monitors, the primary first; without RandR (or with no monitor) the whole screen.
std::vector<Monitor> x11Monitors(::Display* display) {
    std::vector<Monitor> monitors;
    int count = 0;
    XRRMonitorInfo* list = hasRandrMonitors(display)
                               ? XRRGetMonitors(display, DefaultRootWindow(display), True, &count)
                               : nullptr;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = list[i];
        if (info.width <= 0 || info.height <= 0) {
            continue;
        }
        Monitor monitor{RECT{info.x, info.y, info.x + info.width, info.y + info.height},
                        std::vector<RROutput>(info.outputs, info.outputs + info.noutput)};
        auto place = info.primary ? monitors.begin() : monitors.end();
        monitors.insert(place, std::move(monitor));
    }
    if (list != nullptr) {
        XRRFreeMonitors(list);
    }
    dropMonitorsHoldingOthers(monitors);
    if (monitors.empty()) {
        int screen = DefaultScreen(display);
        monitors.push_back(
            {RECT{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}, {}});
    }
    return monitors;
}

// The modes of an output that shows exactly the adapter's monitor, and the refresh rate of
// the mode it shows now. An output showing more than the monitor (one cut into several
// monitors) or less (one tile of it) tells nothing about the monitor's modes.
void addOutputModes(::Display* display, XRRScreenResources* resources, RROutput id,
                    AdapterInfo* adapter) {
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, id);
    if (output == nullptr) {
        return;
    }
    XRRCrtcInfo* crtc =
        output->crtc != 0 ? XRRGetCrtcInfo(display, resources, output->crtc) : nullptr;
    if (crtc != nullptr && crtc->width == adapter->currentMode.Width &&
        crtc->height == adapter->currentMode.Height) {
        if (const XRRModeInfo* current = findMode(resources, crtc->mode)) {
            adapter->currentMode.RefreshRate = refreshOf(*current);
        }
        for (int m = 0; m < output->nmode; ++m) {
            if (const XRRModeInfo* mode = findMode(resources, output->modes[m])) {
                adapter->modes.push_back(makeMode(mode->width, mode->height, refreshOf(*mode)));
            }
        }
    }
    if (crtc != nullptr) {
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeOutputInfo(output);
}

// One adapter per monitor, the primary first. A monitor's current mode is its size; its modes
// are its outputs' modes and that size.
std::vector<AdapterInfo> x11Adapters(::Display* display) {
    std::vector<Monitor> monitors = x11Monitors(display);
    XRRScreenResources* resources =
        hasRandrMonitors(display)
            ? XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))
            : nullptr;
    std::vector<AdapterInfo> adapters;
    for (const Monitor& monitor : monitors) {
        AdapterInfo adapter;
        adapter.currentMode = makeMode(UINT(monitor.area.right - monitor.area.left),
                                       UINT(monitor.area.bottom - monitor.area.top), 60);
        for (RROutput output : monitor.outputs) {
            if (resources != nullptr) {
                addOutputModes(display, resources, output, &adapter);
            }
        }
        adapter.modes.push_back(adapter.currentMode);
        sortModes(adapter.modes);
        adapter.x = monitor.area.left;
        adapter.y = monitor.area.top;
        adapters.push_back(std::move(adapter));
    }
    if (resources != nullptr) {
        XRRFreeScreenResources(resources);
    }
    return adapters;
}

std::vector<D3DDISPLAYMODE> commonModes(const D3DDISPLAYMODE& current) {
    std::vector<D3DDISPLAYMODE> modes;
    const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                             {1280, 1024}, {1366, 768},  {1600, 900}, {1920, 1080},
                             {1920, 1200}, {2560, 1440}, {3840, 2160}};
    for (const auto& size : sizes) {
        modes.push_back(makeMode(size[0], size[1], 60));
    }
    modes.push_back(current);
    sortModes(modes);
    return modes;
}

}  // namespace

::Display* x11Connection() {
    DisplayState& s = state();
    return s.kind == Kind::x11 && !s.lost ? s.x11 : nullptr;
}

bool openX11Display(const char* name) {
    closeDisplay();
    ::Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return false;
    }
    DisplayState& s = state();
    // A dead connection must come back as an error, not as a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(display, onIoErrorExit, nullptr);
    XSetErrorHandler(onError);
    s.kind = Kind::x11;
    s.x11 = display;
    s.lost = false;
    s.randrMonitors = -1;
    ++s.generation;
    return true;
}

WindowSystem* nativeWindowSystem() {
    DisplayState& s = state();
    return s.kind == Kind::native ? s.native : nullptr;
}

void useWindowSystem(WindowSystem* system) {
    closeDisplay();
    DisplayState& s = state();
    s.kind = Kind::native;
    s.native = system;
    s.lost = false;
    ++s.generation;
}

void useHeadlessDisplay(int width, int height) {
    closeDisplay();
    DisplayState& s = state();
    s.kind = Kind::headless;
    s.lost = false;
    UINT w = UINT(std::max(1, width)), h = UINT(std::max(1, height));
    s.headlessAdapter.currentMode = makeMode(w, h, 60);
    s.headlessAdapter.modes = commonModes(s.headlessAdapter.currentMode);
    ++s.generation;
}

bool isHeadless() {
    return state().kind == Kind::headless;
}

bool isDisplayLost() {
    DisplayState& s = state();
    if (s.kind == Kind::native && !s.lost && !s.native->alive()) {
        s.lost = true;
    }
    return s.kind == Kind::none || s.lost;
}

void closeDisplay() {
    DisplayState& s = state();
    if (s.kind == Kind::x11 && s.x11 != nullptr) {
        if (!s.lost) {
            GlContext::displayClosing();
            // The connection ends (the server drops its windows), but its memory is kept:
            // EGL remembers displays by their Display pointer, and a later connection at the
            // same address would be taken for this one. Nothing uses it again.
            // (A lost connection is left alone altogether.)
            XSync(s.x11, False);
            close(ConnectionNumber(s.x11));
        }
        s.retired.push_back(s.x11);
    }
    if (s.kind == Kind::native && !s.lost) {
        GlContext::displayClosing();
    }
    s.x11 = nullptr;
    s.native = nullptr;
    s.kind = Kind::none;
    s.lost = false;
    ++s.generation;
}

void overrideAdapters(const std::vector<AdapterInfo>& adapters) {
    state().overrideList = adapters;
}

void overrideDeviceCaps(const D3DCAPS9* halCaps, const D3DCAPS9* refCaps) {
    DisplayState& s = state();
    s.halCaps = halCaps ? std::optional(*halCaps) : std::nullopt;
    s.refCaps = refCaps ? std::optional(*refCaps) : std::nullopt;
}

void failNextPresent() {
    state().failPresent = true;
}

bool takeFailedPresent() {
    return std::exchange(state().failPresent, false);
}

HWND createHeadlessWindow(int width, int height) {
    DisplayState& s = state();
    HWND window = s.nextHeadlessWindow++;
    s.headlessWindows[window] = {std::max(0, width), std::max(0, height)};
    return window;
}

void destroyHeadlessWindow(HWND window) {
    state().headlessWindows.erase(window);
}

bool headlessWindowSize(HWND window, int* width, int* height) {
    const auto& windows = state().headlessWindows;
    auto found = windows.find(window);
    if (found == windows.end()) {
        return false;
    }
    *width = found->second.first;
    *height = found->second.second;
    return true;
}

bool getWindowRect(HWND window, RECT* rect) {
    int width = 0, height = 0;
    if (headlessWindowSize(window, &width, &height)) {
        *rect = RECT{0, 0, width, height};
        return true;
    }
    if (WindowSystem* native = nativeWindowSystem()) {
        return native->windowRect(window, rect);
    }
    ::Display* display = x11Connection();
    if (display == nullptr || window == 0 || window >= (HWND(1) << 32)) {
        return false;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, Window(window), &attributes)) {
        return false;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, Window(window), attributes.root, 0, 0, &x, &y, &child);
    *rect = RECT{x, y, x + attributes.width, y + attributes.height};
    return !state().lost;
}

std::vector<AdapterInfo> currentAdapters() {
    DisplayState& s = state();
    if (!s.overrideList.empty()) {
        return s.overrideList;
    }
    if (s.kind == Kind::headless) {
        return {s.headlessAdapter};
    }
    if (WindowSystem* native = nativeWindowSystem()) {
        return isDisplayLost() ? std::vector<AdapterInfo>{} : native->adapters();
    }
    if (::Display* display = x11Connection()) {
        return x11Adapters(display);
    }
    return {};
}

namespace {

RECT areaOf(const AdapterInfo& adapter) {
    return RECT{adapter.x, adapter.y, adapter.x + std::int32_t(adapter.currentMode.Width),
                adapter.y + std::int32_t(adapter.currentMode.Height)};
}

}  // namespace

std::vector<RECT> monitorAreas() {
    std::vector<RECT> areas;
    DisplayState& s = state();
    if (s.overrideList.empty() && s.kind == Kind::x11) {
        if (::Display* display = x11Connection()) {
            for (const Monitor& monitor : x11Monitors(display)) {
                areas.push_back(monitor.area);
            }
        }
        return areas;
    }
    for (const AdapterInfo& adapter : currentAdapters()) {
        areas.push_back(areaOf(adapter));
    }
    return areas;
}

void placeWindow(HWND window, const RECT* area) {
    int width = 0, height = 0;
    ::Display* display = x11Connection();
    if (WindowSystem* native = nativeWindowSystem(); native != nullptr && !isDisplayLost()) {
        native->placeWindow(window, area);
        return;
    }
    if (headlessWindowSize(window, &width, &height) || display == nullptr) {
        return;
    }
    auto native = Window(window);
    if (area == nullptr) {
        XUnmapWindow(display, native);
        return;
    }
    // Windows are placed in their parent's coordinates.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, native, &root, &parent, &children, &count) == 0) {
        return;
    }
    XFree(children);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, root, parent, area->left, area->top, &x, &y, &child);
    XMoveResizeWindow(display, native, x, y, unsigned(std::max(1, area->right - area->left)),
                      unsigned(std::max(1, area->bottom - area->top)));
    XMapRaised(display, native);
}

const D3DCAPS9* overriddenCaps(D3DDEVTYPE type) {
    const DisplayState& s = state();
    const auto& caps = type == D3DDEVTYPE_REF ? s.refCaps : s.halCaps;
    return caps ? &*caps : nullptr;
}

int displayGeneration() {
    return state().generation;
}

bool checkDisplayConnection() {
    DisplayState& s = state();
    if (s.kind == Kind::x11 && !s.lost) {
        XSync(s.x11, False);
    }
    return !isDisplayLost();
}

bool displayConnectionAlive() {
    DisplayState& s = state();
    if (s.kind == Kind::x11 && !s.lost) {
        // Reading is what reports a broken connection to the IO error handler.
        XEventsQueued(s.x11, QueuedAfterReading);
    }
    return !isDisplayLost();
}

}  // namespace kestravo
