#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace kestravo {

std::unique_ptr<IdleSource> openIdleSource(unsigned idleMs, const std::string& xDisplay,
                                           std::string* whyNone) {
    // A Wayland compositor knows every input; mutter's monitor is GNOME's way to tell it; the X
    // server comes last, since under a Wayland session XWayland sees only its own clients' input.
    std::string wayland, mutter, x11;
    std::unique_ptr<IdleSource> source = openWaylandIdleSource(idleMs, &wayland);
    if (source == nullptr) {
        source = openMutterIdleSource(idleMs, &mutter);
    }
    if (source == nullptr) {
        source = openX11IdleSource(idleMs, xDisplay, &x11);
    }
    if (source == nullptr) {
        *whyNone = "Wayland: " + wayland + "; session bus: " + mutter + "; X11: " + x11;
    }
    return source;
}

}  // namespace kestravo
