#include "shell/sandbox.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <mutex>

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

}  // namespace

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
  if (!wanted) return;
  static std::once_flag checked;
  static std::string reason;
  std::call_once(checked, [] {
    reason = sandbox_unavailable();
    if (!reason.empty()) std::fprintf(stderr, "Varnelle: web pages run without a sandbox: %s\n", reason.c_str());
  });
  if (reason.empty()) webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace shell
