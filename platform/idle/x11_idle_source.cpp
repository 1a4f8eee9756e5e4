// Idle time from the X server's MIT-SCREEN-SAVER extension: the time since the last input,
// which also goes back to zero when a client resets the server's screen saver (what video
// players do while they play). The X server has no news to send, so the source asks it at
// the moment the idle time should be reached and between waits.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace kestravo {

namespace {

// Xlib ends the process when the server goes; the watcher says why in its own words first.
int serverGone(Display*) {
    std::fprintf(stderr, "kestravo: the X server closed the connection\n");
    std::exit(1);
}

class X11IdleSource : public IdleSource {
  public:
    X11IdleSource(Display* display, unsigned idleMs)
        : display(display), idleMs(idleMs), info(XScreenSaverAllocInfo()) {}
    ~X11IdleSource() override {
        XFree(info);
        XCloseDisplay(display);
    }
    X11IdleSource(const X11IdleSource&) = delete;
    X11IdleSource& operator=(const X11IdleSource&) = delete;

    std::string name() const override {
        return std::string("the X server's MIT-SCREEN-SAVER extension (") + DisplayString(display) +
               ")";
    }

    IdleNews wait(int timeoutMs) override {
        IdleNews news;
        unsigned long before = idleTime();
        if (before < idleMs) {
            timeoutMs = static_cast<int>(std::min<unsigned long>(timeoutMs, idleMs - before));
        }
        ::poll(nullptr, 0, timeoutMs);  // a signal ends it early
        unsigned long now = idleTime();
        news.idle = now >= idleMs;
        // The idle time goes back only when the seat is used (or a client resets it).
        news.wasActive = before < lastIdle || now < before || now < idleMs;
        lastIdle = now;
        return news;
    }

  private:
    unsigned long idleTime() {
        XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
        return info->idle;
    }

    Display* display;
    unsigned long idleMs;
    XScreenSaverInfo* info;
    unsigned long lastIdle = 0;
};

}  // namespace

std::unique_ptr<IdleSource> openX11IdleSource(unsigned idleMs, const std::string& xDisplay,
                                              std::string* whyNot) {
    const char* name = xDisplay.empty() ? std::getenv("DISPLAY") : xDisplay.c_str();
    if (name == nullptr || *name == '\0') {
        *whyNot = "DISPLAY is not set";
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        *whyNot = std::string("cannot open the X display ") + name;
        return nullptr;
    }
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        *whyNot = std::string("the X display ") + name + " has no MIT-SCREEN-SAVER extension";
        return nullptr;
    }
    XSetIOErrorHandler(serverGone);
    return std::make_unique<X11IdleSource>(display, idleMs);
}

}  // namespace kestravo
