#include "desktop/buses.h"

#include <gio/gio.h>

#include <future>
#include <mutex>

namespace shell {
namespace {

// Asking for the accessibility bus's address is what starts it; its launcher then puts the
// address on the display's root window, where the bridge and the engine look first.
void start_accessibility_bus(GDBusConnection* session) {
  GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

void find_buses() {
  // Kept for the life of the program: the bus's one shared connection, which the instance
  // registers on; let go, it would close and the next user would autolaunch again.
  static GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (session) start_accessibility_bus(session);
}

std::once_flag started;
std::future<void> search;

}  // namespace

void start_finding_buses() {
  std::call_once(started, [] { search = std::async(std::launch::async, find_buses); });
}

void await_buses() {
  if (search.valid()) search.get();
}

}  // namespace shell
