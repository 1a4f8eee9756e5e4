#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace kestravo {

std::unique_ptr<IdleSource> openIdleSource(unsigned idleMs, const std::string& xDisplay,
                                           std::string* whyNone) {
    // A Wayland compositor knows every input; mutter's monitor is GNOME's way to tell it; the X
    // server comes last, and only in an X11 session.
    std::string wayland, mutter, x11;
    bool underWayland = false;
    std::unique_ptr<IdleSource> source = openWaylandIdleSource(idleMs, &wayland, &underWayland);
    if (source == nullptr) {
        source = openMutterIdleSource(idleMs, &mutter);
    }
    if (source == nullptr && underWayland) {
        // Its idle time would grow while the user types into Wayland windows.
        x11 = "not asked under a Wayland compositor (XWayland sees only its own clients' input)";
    } else if (source == nullptr) {
        source = openX11IdleSource(idleMs, xDisplay, &x11);
    }
    if (source == nullptr) {
        *whyNone = "Wayland: " + wayland + "; session bus: " + mutter + "; X11: " + x11;
    }
    return source;
}

}  // namespace kestravo
