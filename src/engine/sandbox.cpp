#include "engine/sandbox.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string_view>

namespace shell {
namespace {

// The programs the engine runs for its sandbox, where Debian installs them.
constexpr const char* kDBusProxy = "/usr/bin/xdg-dbus-proxy";

// The first line bubblewrap wrote, without its newline.
std::string first_line(const char* text) {
  std::string line = text ? text : "";
  if (auto end = line.find('\n'); end != std::string::npos) line.erase(end);
  return line;
}

// The socket file a D-Bus address names, or nothing for other transports (abstract sockets).
std::string socket_path(std::string_view address) {
  constexpr std::string_view kPath = "unix:path=";
  auto at = address.find(kPath);
  if (at == std::string_view::npos) return "";
  address.remove_prefix(at + kPath.size());
  return std::string(address.substr(0, address.find_first_of(",;")));
}

// The accessibility bus the display announces, where the engine looks for it first.
std::string display_accessibility_bus() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return "";
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(gdk_screen_get_root_window(gdk_screen_get_default()), gdk_atom_intern_static_string("AT_SPI_BUS"),
                        gdk_atom_intern_static_string("STRING"), 0, 8192, FALSE, &type, &format, &length, &data))
    return "";
  std::string address(reinterpret_cast<char*>(data), length);
  g_free(data);
  return address;
}

// The engine runs a filtering proxy for each bus inside bubblewrap too, and ends the whole
// program when one cannot start: a bus whose address names a socket file that is not there.
std::string unreachable_bus() {
  const std::pair<const char*, std::string> buses[] = {
      {"the session bus", g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : ""},
      {"the accessibility bus", g_getenv("WEBKIT_A11Y_BUS_ADDRESS") ? "" : display_accessibility_bus()},
  };
  for (const auto& [name, address] : buses) {
    std::string path = socket_path(address);
    if (!path.empty() && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return std::string(name) + " at " + path + " is gone";
  }
  return "";
}

constexpr const char* kWebProcessModule = "varnelle-web-process.so";

// Where the module that every web process loads lies: under the library folder beside the
// installed program, else where the build put it.
std::string web_process_directory() {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    fs::path installed = (program.parent_path() / VARNELLE_WEB_PROCESS_DIR_FROM_BIN).lexically_normal();
    if (fs::exists(installed / kWebProcessModule, failed)) return installed.string();
  }
  if (fs::exists(fs::path(VARNELLE_BUILT_WEB_PROCESS_DIR) / kWebProcessModule, failed)) return VARNELLE_BUILT_WEB_PROCESS_DIR;
  return "";
}

bool program_holds_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return data[0].effective || data[1].effective || data[0].permitted || data[1].permitted;
}

// Has every web process give up its capabilities as it starts (see web_process_extension.cpp).
void drop_web_process_capabilities(WebKitWebContext* context, bool sandboxed) {
  std::string directory = web_process_directory();
  if (directory.empty()) {
    if (program_holds_capabilities())
      std::fprintf(stderr, "Varnelle: web pages keep the program's capabilities: %s is not installed\n", kWebProcessModule);
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
  if (sandboxed) webkit_web_context_add_path_to_sandbox(context, directory.c_str(), TRUE);
}

// The trial's answer, once: started by start_sandbox_trial, or here when nothing started it.
std::shared_future<std::string>& sandbox_trial() {
  static std::shared_future<std::string> answer = std::async(std::launch::async, [] { return sandbox_unavailable(); });
  return answer;
}

}  // namespace

void start_sandbox_trial() { sandbox_trial(); }

std::string sandbox_unavailable(const std::string& bwrap) {
  if (!g_file_test(bwrap.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return bwrap + " is not installed";
  if (!g_file_test(kDBusProxy, G_FILE_TEST_IS_EXECUTABLE)) return std::string(kDBusProxy) + " is not installed";
  // The namespaces the engine's launcher asks for; a machine without user namespaces (or a
  // container that forbids them) refuses here as it would for every page.
  const char* argv[] = {bwrap.c_str(), "--die-with-parent", "--unshare-pid", "--unshare-uts", "--unshare-net",
                        "--unshare-ipc", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
                        "--", "/bin/true", nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                          nullptr, &errors, &status, &error);
  std::string reason;
  if (!ran) {
    reason = error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    reason = first_line(errors);
    if (reason.empty()) reason = "bubblewrap failed";
  }
  g_free(errors);
  return reason;
}

void sandbox_web_processes(WebKitWebContext* context, bool wanted) {
  bool sandboxed = false;
  if (wanted) {
    static std::once_flag checked;
    static std::string reason;
    std::call_once(checked, [] {
      reason = sandbox_trial().get();
      if (reason.empty()) reason = unreachable_bus();
      if (!reason.empty()) std::fprintf(stderr, "Varnelle: web pages run without a sandbox: %s\n", reason.c_str());
    });
    sandboxed = reason.empty();
  }
  if (sandboxed) webkit_web_context_set_sandbox_enabled(context, TRUE);
  static std::once_flag confined;
  std::call_once(confined, [&] { drop_web_process_capabilities(context, sandboxed); });
}

}  // namespace shell
