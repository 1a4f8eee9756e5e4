// Idle time from the Wayland compositor: an ext_idle_notifier_v1 notification (wayland-protocols'
// staging), else a KDE org_kde_kwin_idle timeout, on the first seat. Both send "idle" once the
// seat has not been used for the timeout and "resumed" at the next input; the compositor holds
// them off while a visible surface has an idle inhibitor.
#include <errno.h>
#include <ext-idle-notify-v1-client-protocol.h>
#include <idle-client-protocol.h>
#include <poll.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace kestravo {

namespace {

// Holds the idle state that the compositor's events report. start() picks one protocol and
// subscribes on the seat. wait() pumps the connection and reads the flags that the callbacks set
// between waits. The source owns the display connection and disconnects it when it is destroyed.
class WaylandIdleSource : public IdleSource {
  public:
    explicit WaylandIdleSource(wl_display* display) : display(display) {}
    // Each protocol object is destroyed before the object it came from, and all of them before the
    // display is disconnected. Any of them is null when start() never got that far, so the
    // destructor also works after a failed start().
    ~WaylandIdleSource() override {
        if (notification != nullptr) {
            ext_idle_notification_v1_destroy(notification);
        }
        if (notifier != nullptr) {
            ext_idle_notifier_v1_destroy(notifier);
        }
        if (kdeTimeout != nullptr) {
            org_kde_kwin_idle_timeout_release(kdeTimeout);
        }
        if (kdeIdle != nullptr) {
            org_kde_kwin_idle_destroy(kdeIdle);
        }
        if (seat != nullptr) {
            wl_seat_destroy(seat);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        wl_display_disconnect(display);
    }
    WaylandIdleSource(const WaylandIdleSource&) = delete;
    WaylandIdleSource& operator=(const WaylandIdleSource&) = delete;

    // Binds the seat and the first idle protocol the compositor offers, and asks for the idle
    // time; false (with why) when it offers neither.
    bool start(unsigned idleMs, std::string* whyNot) {
        // The registry listener runs during the first roundtrip. global() records the names of the
        // idle globals and binds the first wl_seat, so once it returns the globals offered at
        // connection time have been seen.
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, this);
        if (wl_display_roundtrip(display) < 0) {
            *whyNot = "the compositor closed the connection";
            return false;
        }
        if (seat == nullptr) {
            *whyNot = "the compositor offers no seat";
            return false;
        }
        // ext_idle_notifier_v1 wins when both protocols are offered, and only the chosen one is
        // bound. name() tells which was chosen by whether notifier is set.
        if (notifierName != 0) {
            notifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, notifierName, &ext_idle_notifier_v1_interface, 1));
            // idleMs goes to the compositor unchanged as the timeout. The listener is attached
            // before the next dispatch, so no event can arrive without it.
            notification = ext_idle_notifier_v1_get_idle_notification(notifier, idleMs, seat);
            ext_idle_notification_v1_add_listener(notification, &notificationListener, this);
        } else if (kdeIdleName != 0) {
            kdeIdle = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(registry, kdeIdleName, &org_kde_kwin_idle_interface, 1));
            kdeTimeout = org_kde_kwin_idle_get_idle_timeout(kdeIdle, seat, idleMs);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout, &kdeTimeoutListener, this);
        } else {
            *whyNot = "the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle";
            return false;
        }
        // The second roundtrip sends the bind and subscription requests, so a protocol error on
        // them is seen before start() reports success.
        if (wl_display_roundtrip(display) < 0) {
            *whyNot = "the compositor closed the connection";
            return false;
        }
        return true;
    }

    std::string name() const override {
        return notifier != nullptr ? "ext_idle_notifier_v1 (Wayland)"
                                   : "org_kde_kwin_idle (Wayland)";
    }

    // lost turns true once readEvents() finds the connection gone. wasActive reports whether any
    // "resumed" came since the previous wait and is cleared here, so a resume followed by a new
    // "idle" within one wait still shows as activity.
    IdleNews wait(int timeoutMs) override {
        IdleNews news;
        news.lost = !readEvents(timeoutMs);
        news.idle = idle;
        news.wasActive = wasActive;
        wasActive = false;
        return news;
    }

  private:
    // Reads and dispatches what the compositor sends within timeoutMs; false once the
    // connection is gone.
    bool readEvents(int timeoutMs) {
        // prepare_read refuses while the queue still holds events. Those are dispatched first, and
        // then the read is prepared again.
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                return false;
            }
        }
        // A prepared read must end in either a read or a cancel. EAGAIN from the flush only means
        // the socket is full, and the rest is sent later.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd connection{wl_display_get_fd(display), POLLIN, 0};
        // Under poll(), a negative timeoutMs waits for data and 0 only looks.
        int ready = ::poll(&connection, 1, timeoutMs);  // a signal ends it early
        // Only readable data is read. A timeout or an interrupted poll cancels the read and keeps
        // the connection. A hangup or error without POLLIN counts as lost.
        if (ready > 0 && (connection.revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) {
                return false;
            }
        } else {
            wl_display_cancel_read(display);
            if (ready > 0) {
                return false;  // hung up or failed without anything to read
            }
        }
        // Runs the listeners for what was read; they update idle and wasActive.
        return wl_display_dispatch_pending(display) >= 0;
    }

    // For the idle protocols only the registry name is kept, so that start() can bind one after
    // the roundtrip. The first wl_seat is bound at once at version 1, and later seats are ignored.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        auto* self = static_cast<WaylandIdleSource*>(data);
        if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
            self->notifierName = name;
        } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
            self->kdeIdleName = name;
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
            self->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    // Both protocols' events funnel into these two helpers, so wait() reads the same flags
    // whichever protocol was chosen.
    static void becameIdle(void* data) { static_cast<WaylandIdleSource*>(data)->idle = true; }
    static void resumed(void* data) {
        auto* self = static_cast<WaylandIdleSource*>(data);
        self->idle = false;
        self->wasActive = true;
    }
    static void notificationIdled(void* data, ext_idle_notification_v1*) { becameIdle(data); }
    static void notificationResumed(void* data, ext_idle_notification_v1*) { resumed(data); }
    static void kdeIdled(void* data, org_kde_kwin_idle_timeout*) { becameIdle(data); }
    static void kdeResumed(void* data, org_kde_kwin_idle_timeout*) { resumed(data); }

    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr ext_idle_notification_v1_listener notificationListener{notificationIdled,
                                                                            notificationResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeTimeoutListener{kdeIdled, kdeResumed};

    wl_display* display;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    // 0 is taken as "not offered" by start().
    uint32_t notifierName = 0;
    uint32_t kdeIdleName = 0;
    ext_idle_notifier_v1* notifier = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout = nullptr;
    // Written by the event callbacks during dispatch; read by wait(), which also clears wasActive.
    bool idle = false;
    bool wasActive = false;
};

}  // namespace

// Checking the variables first keeps wl_display_connect(nullptr) from trying its default socket
// when neither is set. *compositorAnswered lets the caller tell a missing compositor from one that
// lacks a seat or an idle protocol.
std::unique_ptr<IdleSource> openWaylandIdleSource(unsigned idleMs, std::string* whyNot,
                                                  bool* compositorAnswered) {
    *compositorAnswered = false;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if ((name == nullptr || *name == '\0') && (socket == nullptr || *socket == '\0')) {
        *whyNot = "WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        *whyNot = std::string("no compositor at WAYLAND_DISPLAY=") + (name != nullptr ? name : "");
        return nullptr;
    }
    *compositorAnswered = true;
    // The source takes the display at once, so a failed start() disconnects it when the unique_ptr
    // is destroyed.
    auto source = std::make_unique<WaylandIdleSource>(display);
    if (!source->start(idleMs, whyNot)) {
        return nullptr;
    }
    return source;
}

}  // namespace kestravo
