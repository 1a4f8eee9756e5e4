// Input on a Wayland compositor: each seat's keyboard, pointer and touch, turned into the
// window messages the closing rules read (WM_KEYDOWN, the button messages, WM_MOUSEMOVE in the
// compositor's space, a touch as a left button). The messages are posted, never sent, so that
// no window procedure runs inside the compositor's event dispatch.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/wayland/wayland_surfaces.h"

namespace kestravo {

class WaylandInput {
  public:
    // Binds the seats: before any surface of ours is shown, so that the compositor can give
    // the keyboard to it. Input goes nowhere until it has a target (the saver window).
    WaylandInput(WaylandConnection& connection, WaylandScreens& screens);
    void setTarget(HWND target);
    ~WaylandInput();
    WaylandInput(const WaylandInput&) = delete;
    WaylandInput& operator=(const WaylandInput&) = delete;

    struct Seat;

  private:
    void addSeat(wl_seat* seat);

    WaylandConnection& connection_;
    WaylandScreens& screens_;
    HWND target_ = 0;
    std::vector<std::unique_ptr<Seat>> seats_;
};

}  // namespace kestravo
