/*
 * Turns each seat's device events into window messages posted to a single target window. Every
 * seat the connection hands over gets a Seat record, which is the listener data of its wl_seat and
 * of the keyboard, pointer and touch objects its capabilities create. That record carries the
 * target, plus the screens used to place coordinates. Only key presses, button presses, pointer
 * moves and touch-downs produce messages; releases, scrolling and the remaining events are
 * dropped. setTarget updates every Seat, and seats added later copy target_.
 */
#include "platform/wayland/wayland_input.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include "platform/saver/screensaver.h"

namespace kestravo {

// Owned through a unique_ptr, so its address, handed to libwayland as listener data, stays fixed.
struct WaylandInput::Seat {
    WaylandScreens* screens = nullptr;
    HWND target = 0;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    // The surface under the pointer, for placing its moves in the compositor's space.
    wl_surface* pointerSurface = nullptr;

    void post(UINT message, WPARAM wParam, LPARAM lParam) const {
        // Until setTarget supplies a window, events are dropped rather than queued.
        if (target != 0) {
            PostMessageA(target, message, wParam, lParam);
        }
    }

    // A place on a surface of ours, in the compositor's space (outputs' places).
    LPARAM where(wl_surface* surface, wl_fixed_t x, wl_fixed_t y) const {
        // For a surface not found among ours, or one without an output, the offset stays 0,0 and
        // the surface-local place is posted as it is.
        int left = 0, top = 0;
        if (const WaylandSurface* ours = screens->surfaceOf(surface);
            ours != nullptr && ours->output != nullptr) {
            left = ours->output->x;
            top = ours->output->y;
        }
        // For example, with the output at 1920,0, a pointer at 100.75,20.5 on its surface posts
        // 2020,20, because wl_fixed_to_int drops the fraction. MAKELPARAM keeps the low 16 bits of
        // each value.
        return MAKELPARAM(left + wl_fixed_to_int(x), top + wl_fixed_to_int(y));
    }
};

namespace {

using Seat = WaylandInput::Seat;

// --- keyboard: every key pressed counts; the keymap is not needed to tell that.

void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    // The client owns the keymap fd it receives, so the fd is closed even though the keymap is
    // never read.
    close(fd);
}
void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code,
         std::uint32_t state) {
    // Releases are ignored; for example, code 30 posts wParam 38.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        // X keycodes are evdev codes plus 8: the same numbers as the X11 mode's.
        static_cast<Seat*>(data)->post(WM_KEYDOWN, code + 8, 0);
    }
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener keyboardListener = {keymap, keyboardEnter, keyboardLeave,
                                               key,    modifiers,     repeatInfo};

// --- pointer: no cursor over the show; moves and buttons count.

void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                  wl_fixed_t x, wl_fixed_t y) {
    auto* seat = static_cast<Seat*>(data);
    // A null surface hides the cursor, and set_cursor needs the serial of this enter.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    seat->pointerSurface = surface;
    // Entering counts as a move, posted at the entry point.
    seat->post(WM_MOUSEMOVE, 0, seat->where(surface, x, y));
}
void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<Seat*>(data)->pointerSurface = nullptr;
}
void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* seat = static_cast<Seat*>(data);
    // Motion carries no surface, so the one from the last enter places it; after a leave, moves
    // are dropped until the next enter.
    if (seat->pointerSurface != nullptr) {
        seat->post(WM_MOUSEMOVE, 0, seat->where(seat->pointerSurface, x, y));
    }
}
void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code,
            std::uint32_t state) {
    if (state != WL_POINTER_BUTTON_STATE_PRESSED) {
        return;
    }
    auto* seat = static_cast<Seat*>(data);
    // Any button other than right or middle, side buttons included, counts as left. No position is
    // sent with it.
    UINT message = code == BTN_RIGHT    ? WM_RBUTTONDOWN
                   : code == BTN_MIDDLE ? WM_MBUTTONDOWN
                                        : WM_LBUTTONDOWN;
    seat->post(message, 0, 0);
}
void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void axisSource(void*, wl_pointer*, std::uint32_t) {}
void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void axisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener pointerListener = {pointerEnter, pointerLeave, motion,     button,
                                             axis,         pointerFrame, axisSource, axisStop,
                                             axisDiscrete, axisValue120};

// --- touch: a finger down is a left button.

void touchDown(void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface* surface,
               std::int32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* seat = static_cast<Seat*>(data);
    // Only a finger going down counts, posted at its place; up, motion and the other touch events
    // are ignored.
    seat->post(WM_LBUTTONDOWN, 0, seat->where(surface, x, y));
}
void touchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void touchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void touchFrame(void*, wl_touch*) {}
void touchCancel(void*, wl_touch*) {}
void touchShape(void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void touchOrientation(void*, wl_touch*, std::int32_t, wl_fixed_t) {}

const wl_touch_listener touchListener = {touchDown,   touchUp,    touchMotion,     touchFrame,
                                         touchCancel, touchShape, touchOrientation};

// --- the seat: devices come and go with its capabilities.

void capabilities(void* data, wl_seat* native, std::uint32_t caps) {
    auto* seat = static_cast<Seat*>(data);
    // A device is created when its capability appears and destroyed when it goes. An unchanged
    // capability leaves the existing object alone, so repeated capability events never create a
    // device twice.
    bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    bool touch = (caps & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (keyboard && seat->keyboard == nullptr) {
        seat->keyboard = wl_seat_get_keyboard(native);
        wl_keyboard_add_listener(seat->keyboard, &keyboardListener, seat);
    } else if (!keyboard && seat->keyboard != nullptr) {
        wl_keyboard_destroy(seat->keyboard);
        seat->keyboard = nullptr;
    }
    if (pointer && seat->pointer == nullptr) {
        seat->pointer = wl_seat_get_pointer(native);
        wl_pointer_add_listener(seat->pointer, &pointerListener, seat);
    } else if (!pointer && seat->pointer != nullptr) {
        wl_pointer_destroy(seat->pointer);
        seat->pointer = nullptr;
        // The entered surface belonged to the destroyed pointer, so it is cleared along with it.
        seat->pointerSurface = nullptr;
    }
    if (touch && seat->touch == nullptr) {
        seat->touch = wl_seat_get_touch(native);
        wl_touch_add_listener(seat->touch, &touchListener, seat);
    } else if (!touch && seat->touch != nullptr) {
        wl_touch_destroy(seat->touch);
        seat->touch = nullptr;
    }
}

void seatName(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener = {capabilities, seatName};

}  // namespace

WaylandInput::WaylandInput(WaylandConnection& connection, WaylandScreens& screens)
    : connection_(connection), screens_(screens) {
    // The connection binds seats it already knows and hands them to addSeat right away. target_
    // and seats_ are therefore already initialized here, by their member initializers.
    connection_.watchSeats([this](wl_seat* seat) { addSeat(seat); });
}

WaylandInput::~WaylandInput() {
    // The listener is removed first, so the connection hands no further seats to this object. The
    // wl_seat proxies belong to the connection and are not destroyed here.
    connection_.watchSeats(nullptr);
    for (const auto& seat : seats_) {
        if (seat->keyboard != nullptr) {
            wl_keyboard_destroy(seat->keyboard);
        }
        if (seat->pointer != nullptr) {
            wl_pointer_destroy(seat->pointer);
        }
        if (seat->touch != nullptr) {
            wl_touch_destroy(seat->touch);
        }
    }
}

void WaylandInput::setTarget(HWND target) {
    // Also kept in target_ for seats added later.
    target_ = target;
    for (const auto& seat : seats_) {
        seat->target = target;
    }
}

void WaylandInput::addSeat(wl_seat* native) {
    auto seat = std::make_unique<Seat>();
    seat->screens = &screens_;
    seat->target = target_;
    seat->seat = native;
    // The capabilities event that follows binding creates the devices. seats_ keeps the Seat so
    // the destructor can release them.
    wl_seat_add_listener(native, &seatListener, seat.get());
    seats_.push_back(std::move(seat));
}

}  // namespace kestravo
