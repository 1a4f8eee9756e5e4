// A small Wayland client for the idle tests: one window (an xdg_toplevel with a grey shared-
// memory buffer) that holds an idle inhibitor (zwp_idle_inhibit_manager_v1) for as long as it
// runs, as a video player does. Prints "inhibiting" once the compositor has shown the window,
// then runs until it is killed or the compositor goes.
#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdio>
#include <cstring>

namespace {

// State that every listener reaches through its data pointer: the bound globals, the surface,
// whether the first configure has arrived, and the size to draw, which is 200 × 150 until a
// toplevel configure gives another.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
    wl_surface* surface = nullptr;
    bool configured = false;
    int width = 200;
    int height = 150;
};

// Binds version 1 of each of the four globals that main checks for and ignores every other
// interface.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        client->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        client->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        client->inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

// The compositor pings to learn whether the client still answers, and this pong keeps the window
// from being treated as unresponsive.
void ping(void*, xdg_wm_base* wmBase, uint32_t serial) {
    xdg_wm_base_pong(wmBase, serial);
}
const xdg_wm_base_listener wmBaseListener{ping};

// The configure must be acknowledged before a commit with a buffer. The flag ends main's first
// dispatch loop.
void surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener surfaceListener{surfaceConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* client = static_cast<Client*>(data);
    // A zero width or height leaves the size to the client, so the last size is kept.
    if (width > 0 && height > 0) {
        client->width = width;
        client->height = height;
    }
}
// Close requests are ignored, so the window stays until the process ends.
void toplevelClose(void*, xdg_toplevel*) {}
void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

// A grey buffer of the window's size in a memory file.
wl_buffer* greyBuffer(Client& client) {
    // XRGB8888 takes four bytes per pixel, so 200 × 150 gives a stride of 800 and 120000 bytes.
    int stride = client.width * 4;
    int size = stride * client.height;
    // MFD_CLOEXEC keeps the file from being inherited across exec.
    int fd = memfd_create("kestravo-inhibitor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        return nullptr;
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // Every byte, the unused X byte included, is set to 0x80, which gives a mid grey.
    std::memset(pixels, 0x80, size);
    // The mapping is needed only to fill the pixels, since the compositor maps the file itself
    // through the pool.
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, client.width, client.height, stride,
                                                  WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the fd is passed with the request, so the pool
    // and the local fd can go once the buffer exists.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "idle inhibitor: no compositor\n");
        return 1;
    }
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &client);
    // One roundtrip delivers every global announced so far, so the check below sees all four
    // binds.
    wl_display_roundtrip(display);
    if (client.compositor == nullptr || client.shm == nullptr || client.wmBase == nullptr ||
        client.inhibitManager == nullptr) {
        std::fprintf(stderr, "idle inhibitor: the compositor lacks a protocol it needs\n");
        return 1;
    }
    // The ping listener needs no data.
    xdg_wm_base_add_listener(client.wmBase, &wmBaseListener, nullptr);
    client.surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &client);
    xdg_toplevel_set_title(toplevel, "idle inhibitor");
    // The inhibitor belongs to the surface and applies while that surface is visible, which is why
    // the program waits for the window to be shown before printing.
    zwp_idle_inhibit_manager_v1_create_inhibitor(client.inhibitManager, client.surface);
    // This first commit carries no buffer and asks for the initial configure, because attaching a
    // buffer before acknowledging one breaks the xdg-shell protocol.
    wl_surface_commit(client.surface);
    while (!client.configured) {
        // A negative result means the connection has failed.
        if (wl_display_dispatch(display) < 0) {
            return 1;
        }
    }
    // Made after the configure so that it takes any size the toplevel configure set.
    wl_buffer* buffer = greyBuffer(client);
    if (buffer == nullptr) {
        return 1;
    }
    wl_surface_attach(client.surface, buffer, 0, 0);
    wl_surface_damage(client.surface, 0, 0, client.width, client.height);
    wl_surface_commit(client.surface);
    // The compositor has handled the commit with the buffer before "inhibiting" appears.
    wl_display_roundtrip(display);
    std::printf("inhibiting\n");
    // Flushed at once, because stdout to a pipe is fully buffered and a reader would otherwise
    // wait.
    std::fflush(stdout);
    // Keeps answering pings and configures until the connection fails.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
