// The connection to a Wayland compositor and the globals the saver uses: the compositor,
// shared memory, the layer shell or else xdg-shell, the seats and the outputs. Outputs are
// kept in the order the compositor lists them (the first is adapter 0) and followed as they
// come and go.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace kestravo {

class WaylandConnection;

struct WaylandOutput {
    WaylandConnection* connection = nullptr;
    std::uint32_t name = 0;  // the registry's name for it
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;  // its place in the compositor's space, where offered
    // Its place and size in the compositor's space (xdg-output's logical place where offered:
    // wlroots tells 0,0 for every output in wl_output's geometry), its refresh rate (mHz).
    int x = 0, y = 0, width = 0, height = 0;
    int refresh = 60000;
    int scale = 1;
    int pixelWidth = 0, pixelHeight = 0;      // the current mode
    int logicalWidth = 0, logicalHeight = 0;  // as xdg-output tells (0: not told)
    bool described = false;                   // its first description is complete ("done")
};

class WaylandConnection {
  public:
    // Connects to $WAYLAND_DISPLAY and reads its globals and outputs; null with the reason in
    // problem when no compositor answers.
    static std::unique_ptr<WaylandConnection> open(std::string* problem);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    xdg_wm_base* wmBase() const { return wmBase_; }
    // The outputs with a complete description, in the compositor's order.
    std::vector<WaylandOutput*> outputs() const;
    WaylandOutput* outputOf(wl_output* output) const;

    // False once the connection has failed (the compositor went away or closed it).
    bool alive() const { return display_ != nullptr && wl_display_get_error(display_) == 0; }

    // Told when an output has its first description, and just before one goes.
    std::function<void(WaylandOutput&)> outputAdded;
    std::function<void(WaylandOutput&)> outputRemoved;
    // Binds every seat, now and as they come, and hands each to added (a seat tells its
    // devices as soon as it is bound, so it is bound only once someone listens).
    void watchSeats(std::function<void(wl_seat*)> added);

  private:
    WaylandConnection() = default;
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t name, std::uint32_t version);
    void outputDescribed(WaylandOutput& output);
    void describeWithXdgOutput(WaylandOutput& output);
    void forgetOutput(WaylandOutput& output);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unboundSeats_;  // name, version
    std::function<void(wl_seat*)> seatAdded_;
    std::vector<wl_seat*> seats_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

}  // namespace kestravo
