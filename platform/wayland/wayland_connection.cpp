/*
 * Connects to the compositor, binds the globals it offers and keeps one WaylandOutput per
 * wl_output. Each WaylandOutput is filled from wl_output events and, where the manager is offered,
 * from xdg-output events. The registry callbacks global and globalRemove get the connection as
 * their data pointer, and each output's callbacks get its WaylandOutput. An output counts as
 * described at its first wl_output done, when outputDescribed sets its logical size and tells
 * outputAdded; globalRemove tells outputRemoved and destroys it. Seats are only recorded until
 * watchSeats supplies a listener, and all callbacks run inside libwayland's dispatch, first during
 * open's roundtrips.
 */
#include "platform/wayland/wayland_connection.h"

#include <xdg-output-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/wayland/layer_shell_protocol.h"

namespace kestravo {

namespace {

// Keeps only the position; physical size, make, model and transform are ignored. Where xdg-output
// is offered, logicalPosition also writes x and y, and whichever event is dispatched last holds.
void outputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                    std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->x = x;
    output->y = y;
}

void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t refresh) {
    auto* output = static_cast<WaylandOutput*>(data);
    // Only the current mode is kept; any other listed mode is ignored. A refresh of zero or less
    // falls back to 60000 mHz.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        output->pixelWidth = width;
        output->pixelHeight = height;
        output->refresh = refresh > 0 ? refresh : 60000;
    }
}

void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->x = x;
    output->y = y;
}

void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
}

void xdgOutputDone(void* data, zxdg_output_v1*) {
    auto* output = static_cast<WaylandOutput*>(data);
    // Before the first wl_output done, outputDescribed reads the logical size itself. After it, a
    // logical size that changes later reaches width and height only through this copy.
    if (output->described && output->logicalWidth > 0 && output->logicalHeight > 0) {
        output->width = output->logicalWidth;
        output->height = output->logicalHeight;
    }
}

void xdgOutputName(void*, zxdg_output_v1*, const char*) {}

// The slots follow the protocol's order: logical position, logical size, done, name, description.
// Name and description share a signature, so the one empty handler fills both.
const zxdg_output_v1_listener xdgOutputListener = {logicalPosition, logicalSize, xdgOutputDone,
                                                   xdgOutputName, xdgOutputName};

// Never below 1, so the division by scale in outputDescribed never divides by zero or flips the
// sign.
void outputScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<WaylandOutput*>(data)->scale = std::max(1, factor);
}

void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}

// The compositor pings xdg_wm_base clients and treats one that does not answer with the same
// serial as unresponsive.
void pingBack(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmBaseListener = {pingBack};

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string* problem) {
    // Read only for the message: wl_display_connect(nullptr) finds the socket from the same
    // variable itself, falling back to wayland-0.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Returning null after any later failure destroys the half-opened connection, and the
    // destructor releases whatever was already bound. While display_ is still null, the destructor
    // does nothing.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection());
    connection->display_ = wl_display_connect(nullptr);
    if (connection->display_ == nullptr) {
        *problem = std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") +
                   (name != nullptr ? name : "(unset: wayland-0)");
        return nullptr;
    }
    static const wl_registry_listener registryListener = {global, globalRemove};
    connection->registry_ = wl_display_get_registry(connection->display_);
    wl_registry_add_listener(connection->registry_, &registryListener, connection.get());
    // The globals, then the outputs' descriptions, then their places.
    if (wl_display_roundtrip(connection->display_) < 0 ||
        wl_display_roundtrip(connection->display_) < 0 ||
        wl_display_roundtrip(connection->display_) < 0) {
        *problem = "the Wayland compositor closed the connection";
        return nullptr;
    }
    // A surface needs wl_compositor whichever shell is used, while either shell alone is enough.
    if (connection->compositor_ == nullptr) {
        *problem = "the Wayland compositor offers no wl_compositor";
        return nullptr;
    }
    if (connection->layerShell_ == nullptr && connection->wmBase_ == nullptr) {
        *problem = "the Wayland compositor offers neither zwlr_layer_shell_v1 nor xdg_wm_base";
        return nullptr;
    }
    return connection;
}

WaylandConnection::~WaylandConnection() {
    if (display_ == nullptr) {
        return;
    }
    // Outputs go first, each xdg output before its wl_output, then the other globals and then the
    // registry. The flush sends every destroy request before the socket closes.
    for (auto& output : outputs_) {
        forgetOutput(*output);
    }
    if (xdgOutputManager_ != nullptr) {
        zxdg_output_manager_v1_destroy(xdgOutputManager_);
    }
    // Only bound seats are listed here; seats still waiting in unboundSeats_ have no proxy.
    for (wl_seat* seat : seats_) {
        wl_seat_destroy(seat);
    }
    if (layerShell_ != nullptr) {
        zwlr_layer_shell_v1_destroy(layerShell_);
    }
    if (wmBase_ != nullptr) {
        xdg_wm_base_destroy(wmBase_);
    }
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
    }
    if (compositor_ != nullptr) {
        wl_compositor_destroy(compositor_);
    }
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    // Binds at the lower of the offered version and the highest this code handles: a compositor
    // offering wl_compositor 6 is bound at 4, one offering 3 at 3.
    auto bind = [&](const wl_interface* wanted, std::uint32_t highest) {
        return wl_registry_bind(registry, name, wanted, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        self->layerShell_ =
            static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        self->wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(self->wmBase_, &wmBaseListener, self);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        self->xdgOutputManager_ =
            static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 2));
        // Outputs announced before the manager have no xdg output yet, so each gets one now.
        // describeWithXdgOutput skips any output that already has one.
        for (auto& output : self->outputs_) {
            self->describeWithXdgOutput(*output);
        }
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // A seat is only recorded, since a bound seat tells its devices at once. It is bound here
        // only if a listener is already waiting.
        self->unboundSeats_.emplace_back(name, version);
        if (self->seatAdded_) {
            self->watchSeats(self->seatAdded_);
        }
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        self->addOutput(name, version);
    }
}

void WaylandConnection::addOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<WaylandOutput>();
    output->name = name;
    // At most version 2 is bound, so the name and description events of later versions never
    // arrive; their slots only complete the listener.
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 2u)));
    static const wl_output_listener listener = {outputGeometry,
                                                outputMode,
                                                [](void* data, wl_output*) {
                                                    auto* output =
                                                        static_cast<WaylandOutput*>(data);
                                                    output->connection->outputDescribed(*output);
                                                },
                                                outputScale,
                                                outputName,
                                                outputDescription};
    output->connection = this;
    wl_output_add_listener(output->output, &listener, output.get());
    // Asks for an xdg output only if the manager is already bound; otherwise global does it when
    // the manager arrives.
    describeWithXdgOutput(*output);
    // The WaylandOutput stays on the heap, so the address given as listener data stays valid after
    // the unique_ptr moves into outputs_.
    outputs_.push_back(std::move(output));
}

void WaylandConnection::describeWithXdgOutput(WaylandOutput& output) {
    if (xdgOutputManager_ != nullptr && output.xdgOutput == nullptr) {
        output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
        zxdg_output_v1_add_listener(output.xdgOutput, &xdgOutputListener, &output);
    }
}

// The description is complete: the logical size is xdg-output's, else the mode over the scale.
void WaylandConnection::outputDescribed(WaylandOutput& output) {
    // For example, a 3840x2160 mode at scale 2 without xdg-output gives 1920x1080, while an
    // xdg-output size of 2560x1440 would win over it. The division truncates.
    output.width = output.logicalWidth > 0 ? output.logicalWidth : output.pixelWidth / output.scale;
    output.height =
        output.logicalHeight > 0 ? output.logicalHeight : output.pixelHeight / output.scale;
    // Only the first done reports outputAdded; later ones, such as after a mode or scale change,
    // update the size silently.
    bool first = !output.described;
    output.described = true;
    if (first && outputAdded) {
        outputAdded(output);
    }
}

// Only outputs are looked up; the removal of any other global, a seat included, is ignored.
void WaylandConnection::globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    auto found = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                              [name](const auto& output) { return output->name == name; });
    if (found == self->outputs_.end()) {
        return;
    }
    // outputRemoved is told only about outputs that outputAdded was told about.
    if ((*found)->described && self->outputRemoved) {
        self->outputRemoved(**found);
    }
    self->forgetOutput(**found);
    // Erasing frees the WaylandOutput, so any pointer to it from outputs() or outputOf dangles
    // from here on.
    self->outputs_.erase(found);
}

void WaylandConnection::watchSeats(std::function<void(wl_seat*)> added) {
    // An empty function stops the binding: later seats stay in unboundSeats_ until a listener is
    // given again.
    seatAdded_ = std::move(added);
    if (!seatAdded_) {
        return;
    }
    // The exchange empties unboundSeats_ before the loop, so each seat is bound and handed over
    // once. seats_ keeps the proxies for the destructor.
    for (auto [name, version] : std::exchange(unboundSeats_, {})) {
        auto* seat = static_cast<wl_seat*>(
            wl_registry_bind(registry_, name, &wl_seat_interface, std::min(version, 5u)));
        seats_.push_back(seat);
        seatAdded_(seat);
    }
}

void WaylandConnection::forgetOutput(WaylandOutput& output) {
    // The xdg output is destroyed before the wl_output it describes. Neither pointer is cleared,
    // so the caller must drop the WaylandOutput afterwards.
    if (output.xdgOutput != nullptr) {
        zxdg_output_v1_destroy(output.xdgOutput);
    }
    wl_output_destroy(output.output);
}

std::vector<WaylandOutput*> WaylandConnection::outputs() const {
    std::vector<WaylandOutput*> described;
    for (const auto& output : outputs_) {
        // An output whose done came before any current mode or size still has width 0 and is left
        // out.
        if (output->described && output->width > 0 && output->height > 0) {
            described.push_back(output.get());
        }
    }
    return described;
}

// Searches every output, described or not, and returns null for a wl_output that is not ours or
// has been removed.
WaylandOutput* WaylandConnection::outputOf(wl_output* native) const {
    for (const auto& output : outputs_) {
        if (output->output == native) {
            return output.get();
        }
    }
    return nullptr;
}

}  // namespace kestravo
