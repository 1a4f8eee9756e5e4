// Where the seat's idle time comes from: the Wayland compositor (ext_idle_notifier_v1, else
// KDE's org_kde_kwin_idle), GNOME's mutter on the session bus (org.gnome.Mutter.IdleMonitor),
// or the X server's MIT-SCREEN-SAVER extension. Each source is told the idle time it waits for
// and reports whether the seat is idle now and whether it was used in between; inhibitors (a
// video playing) hold the idle state off wherever the source itself honours them.
#pragma once

#include <memory>
#include <string>

namespace kestravo {

// What a source has seen by the end of one wait.
struct IdleNews {
    bool lost = false;       // the compositor, bus or X server went away: nothing more comes
    bool idle = false;       // the seat has not been used for the idle time
    bool wasActive = false;  // the seat was used at some moment during the wait
};

class IdleSource {
  public:
    virtual ~IdleSource() = default;
    // What the source is, for the line that tells the user ("ext_idle_notifier_v1 (Wayland)").
    virtual std::string name() const = 0;
    // Waits up to timeoutMs for news (less when news comes) and reports the state then. A
    // signal may end the wait early.
    virtual IdleNews wait(int timeoutMs) = 0;
};

// Each source opens only when its session offers it; null otherwise, with why in *whyNot.
// *compositorAnswered tells whether a Wayland compositor is there, idle protocol or not.
std::unique_ptr<IdleSource> openWaylandIdleSource(unsigned idleMs, std::string* whyNot,
                                                  bool* compositorAnswered);
std::unique_ptr<IdleSource> openMutterIdleSource(unsigned idleMs, std::string* whyNot);
std::unique_ptr<IdleSource> openX11IdleSource(unsigned idleMs, const std::string& xDisplay,
                                              std::string* whyNot);

// The first source this session offers, in the order above; null when there is none, with
// why each one is missing in *whyNone (one line). Under a Wayland compositor the X server is
// XWayland, which sees only its own clients' input: it is never the source there.
std::unique_ptr<IdleSource> openIdleSource(unsigned idleMs, const std::string& xDisplay,
                                           std::string* whyNone);

}  // namespace kestravo
