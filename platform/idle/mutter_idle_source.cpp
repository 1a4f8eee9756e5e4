// Idle time from GNOME's mutter: its org.gnome.Mutter.IdleMonitor on the session bus fires an
// idle watch once the seat has been idle for the interval (mutter holds it while a program
// inhibits idleness through the session manager), and a one-shot user-active watch on the
// next input. Calls and signals run on a main context of the source's own, turned in wait().
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace kestravo {

namespace {

constexpr const char* kBusName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

// The session bus's address from the environment or the usual socket; never autolaunched (a
// bus started for the watcher alone would have no mutter on it).
std::string sessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return "";
    }
    std::string socket = std::string(runtime) + "/bus";
    return ::access(socket.c_str(), F_OK) == 0 ? "unix:path=" + socket : "";
}

class MutterIdleSource : public IdleSource {
  public:
    MutterIdleSource(GMainContext* context, GDBusConnection* bus, unsigned idleMs)
        : context(context), bus(bus), idleMs(idleMs) {}
    ~MutterIdleSource() override {
        if (ownerWatch != 0) {
            g_bus_unwatch_name(ownerWatch);
        }
        if (subscription != 0) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        }
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    MutterIdleSource(const MutterIdleSource&) = delete;
    MutterIdleSource& operator=(const MutterIdleSource&) = delete;

    // Adds the idle watch; false (with why) when mutter does not answer.
    bool start(std::string* whyNot) {
        subscription = g_dbus_connection_signal_subscribe(bus, kBusName, kInterface, "WatchFired",
                                                          kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          watchFired, this, nullptr);
        GError* error = nullptr;
        idleWatch = addWatch("AddIdleWatch", g_variant_new("(t)", guint64{idleMs}), &error);
        if (idleWatch == 0) {
            if (error != nullptr) {
                g_dbus_error_strip_remote_error(error);
            }
            *whyNot = error != nullptr ? error->message : "no answer";
            g_clear_error(&error);
            return false;
        }
        ownerWatch = g_bus_watch_name_on_connection(bus, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    nullptr, ownerVanished, this, nullptr);
        return true;
    }

    std::string name() const override { return std::string(kBusName) + " (session bus)"; }

    IdleNews wait(int timeoutMs) override {
        GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
        g_source_set_callback(
            timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        while (g_main_context_iteration(context, FALSE)) {
        }
        IdleNews news;
        news.lost = lost || g_dbus_connection_is_closed(bus);
        news.idle = idle;
        news.wasActive = wasActive;
        wasActive = false;
        return news;
    }

  private:
    guint addWatch(const char* method, GVariant* arguments, GError** error) {
        GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, kPath, kInterface, method,
                                                      arguments, G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
        if (reply == nullptr) {
            return 0;
        }
        guint id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        return id;
    }

    static void watchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
        auto* self = static_cast<MutterIdleSource*>(data);
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        if (id == self->idleWatch) {
            self->idle = true;
            self->watchForInput();
        } else if (id != 0 && id == self->activeWatch) {
            self->activeWatch = 0;
            self->idle = false;
            self->wasActive = true;
        }
    }

    // After the idle watch, the next input: a one-shot watch, checked against the idle time
    // so that input between the two is not missed.
    void watchForInput() {
        activeWatch = addWatch("AddUserActiveWatch", nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kBusName, kPath, kInterface, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply == nullptr) {
            return;
        }
        guint64 idleTime = 0;
        g_variant_get(reply, "(t)", &idleTime);
        g_variant_unref(reply);
        if (idleTime < idleMs) {
            idle = false;
            wasActive = true;
        }
    }

    static void ownerVanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<MutterIdleSource*>(data)->lost = true;
    }

    GMainContext* context;
    GDBusConnection* bus;
    guint64 idleMs;
    guint subscription = 0;
    guint ownerWatch = 0;
    guint idleWatch = 0;
    guint activeWatch = 0;
    bool idle = false;
    bool wasActive = false;
    bool lost = false;
};

}  // namespace

std::unique_ptr<IdleSource> openMutterIdleSource(unsigned idleMs, std::string* whyNot) {
    std::string address = sessionBusAddress();
    if (address.empty()) {
        *whyNot = "no session bus";
        return nullptr;
    }
    // Signals and replies are delivered on the context that is the thread's default when
    // they are asked for.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus == nullptr) {
        *whyNot = std::string("cannot connect: ") + error->message;
        g_clear_error(&error);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return nullptr;
    }
    auto source = std::make_unique<MutterIdleSource>(context, bus, idleMs);
    std::string why;
    if (!source->start(&why)) {
        *whyNot = std::string("no ") + kBusName + " (" + why + ")";
        return nullptr;
    }
    return source;
}

}  // namespace kestravo
