// A small Wayland client for the tests, standing in for a user and for other programs:
//
//   kestravo_wayland_test_client fill RRGGBB [OUTPUT]   a full-screen window of one colour on the
//                                                        OUTPUT-th output (0 first), until killed
//   kestravo_wayland_test_client move DX DY [DX DY...]  moves the pointer by each step through a
//                                                        virtual pointer
//
// The virtual-pointer protocol (wlroots') has no packaged XML; its two requests used here are
// described below as the wire format wants them.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- zwlr_virtual_pointer_manager_v1 and zwlr_virtual_pointer_v1, as far as used.

extern const wl_interface virtualPointerInterface;
const wl_interface* createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", createTypes}};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes}, {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes}, {"axis", "uuf", noTypes},
    {"frame", "", noTypes},
};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 5,
                                              pointerRequests,           0, nullptr};
constexpr std::uint32_t kCreateVirtualPointer = 0;
constexpr std::uint32_t kMotion = 0;
constexpr std::uint32_t kFrame = 4;

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_proxy* pointerManager = nullptr;
    std::vector<wl_output*> outputs;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, "wl_compositor") == 0) {
        globals->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, "wl_shm") == 0) {
        globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, "xdg_wm_base") == 0) {
        globals->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (std::strcmp(interface, "wl_seat") == 0) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, "wl_output") == 0) {
        globals->outputs.push_back(
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
    } else if (std::strcmp(interface, managerInterface.name) == 0) {
        globals->pointerManager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

std::uint32_t milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

int move(wl_display* display, Globals& globals, const std::vector<int>& steps) {
    if (globals.pointerManager == nullptr) {
        std::fprintf(stderr, "no zwlr_virtual_pointer_manager_v1\n");
        return 1;
    }
    auto* pointer = wl_proxy_marshal_constructor(globals.pointerManager, kCreateVirtualPointer,
                                                 &virtualPointerInterface, globals.seat, nullptr);
    wl_display_roundtrip(display);
    // The client under the pointer sees the new pointer device before it moves; the moves then
    // come a twentieth of a second apart, as a hand's do.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (std::size_t i = 0; i + 1 < steps.size(); i += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wl_proxy_marshal(pointer, kMotion, milliseconds(), wl_fixed_from_int(steps[i]),
                         wl_fixed_from_int(steps[i + 1]));
        wl_proxy_marshal(pointer, kFrame);
        wl_display_roundtrip(display);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

// --- fill: a full-screen window of one colour.

struct Window {
    Globals* globals;
    wl_surface* surface;
    std::uint32_t colour;
    int width = 0, height = 0;
};

void ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
    auto* window = static_cast<Window*>(data);
    window->width = width > 0 ? width : 640;
    window->height = height > 0 ? height : 480;
}
void toplevelClose(void*, xdg_toplevel*) {}
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

void surfaceConfigure(void* data, xdg_surface* xdgSurface, std::uint32_t serial) {
    auto* window = static_cast<Window*>(data);
    xdg_surface_ack_configure(xdgSurface, serial);
    int stride = window->width * 4;
    int fd = memfd_create("fill", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(stride) * window->height) != 0) {
        return;
    }
    auto* pixels = static_cast<std::uint32_t*>(
        mmap(nullptr, std::size_t(stride) * window->height, PROT_WRITE, MAP_SHARED, fd, 0));
    for (int i = 0; i < window->width * window->height; ++i) {
        pixels[i] = window->colour;
    }
    munmap(pixels, std::size_t(stride) * window->height);
    wl_shm_pool* pool = wl_shm_create_pool(window->globals->shm, fd, stride * window->height);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, window->width, window->height, stride,
                                                  WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(window->surface, buffer, 0, 0);
    wl_surface_damage(window->surface, 0, 0, window->width, window->height);
    wl_surface_commit(window->surface);
}

int fill(wl_display* display, Globals& globals, std::uint32_t colour, std::size_t output) {
    static const xdg_wm_base_listener baseListener = {ping};
    static const xdg_toplevel_listener toplevelListener = {toplevelConfigure, toplevelClose,
                                                           toplevelBounds, toplevelCapabilities};
    static const xdg_surface_listener surfaceListener = {surfaceConfigure};
    if (globals.wmBase == nullptr || globals.shm == nullptr || output >= globals.outputs.size()) {
        std::fprintf(stderr, "no xdg_wm_base, wl_shm or output %zu\n", output);
        return 1;
    }
    xdg_wm_base_add_listener(globals.wmBase, &baseListener, nullptr);
    Window window{&globals, wl_compositor_create_surface(globals.compositor), colour};
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, window.surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, &window);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &window);
    xdg_toplevel_set_title(toplevel, "fill");
    xdg_toplevel_set_fullscreen(toplevel, globals.outputs[output]);
    wl_surface_commit(window.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s fill RRGGBB [OUTPUT] | move DX DY [DX DY...]\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    Globals globals;
    static const wl_registry_listener listener = {global, globalRemove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &globals);
    wl_display_roundtrip(display);
    std::string command = argv[1];
    if (command == "fill") {
        std::uint32_t colour = std::uint32_t(std::strtoul(argv[2], nullptr, 16));
        return fill(display, globals, colour, argc > 3 ? std::size_t(std::atoi(argv[3])) : 0);
    }
    std::vector<int> steps;
    for (int i = 2; i < argc; ++i) {
        steps.push_back(std::atoi(argv[i]));
    }
    return move(display, globals, steps);
}
