#include "desktop/buses.h"

#include <gio/gio.h>

#include <future>
#include <mutex>

namespace shell {
namespace {

// Asking for the accessibility bus's address is what starts it; its launcher then puts the
// address on the display's root window.
void start_accessibility_bus(GDBusConnection* session) {
  GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

std::once_flag started;
std::future<void> search;

}  // namespace

void start_finding_buses() {
  std::call_once(started, [] {
    // Not on the thread: an autolaunch there and the bridge's own at the same moment can start
    // two session buses, and the bridge then waits seconds for the wrong one. Kept for the life
    // of the program: let go, the connection would close and the next user autolaunch again.
    static GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session) search = std::async(std::launch::async, start_accessibility_bus, session);
  });
}

void await_buses() {
  if (search.valid()) search.get();
}

}  // namespace shell
