// A session bus of the test's own, for tests of what the program does over D-Bus.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "private_display.h"

namespace testing_support {

// A session bus of the test's own: this process and the programs it starts use it.
class PrivateBus {
 public:
  PrivateBus() {
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                  end_with_parent, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "dbus-daemon: " << error->message;
      g_error_free(error);
      return;
    }
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n' && address_.size() < 4096) address_ += c;
    close(out);
    if (address_.empty()) ADD_FAILURE() << "dbus-daemon gave no address";
    else g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  const std::string& address() const { return address_; }

  // Whether a name has an owner on this bus, asked from a connection of its own.
  bool has_owner(const std::string& name) const {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(), GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;  // the variant's boolean is an int: a C++ bool is too small for it
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned != FALSE;
  }

 private:
  GPid pid_ = 0;
  std::string address_;
};

}  // namespace testing_support
