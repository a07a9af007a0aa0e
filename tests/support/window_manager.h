// A window manager inside a private display, for as long as a test runs: full screen,
// maximize and keyboard focus need one. Construct it after the PrivateDisplay.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "private_display.h"

namespace testing_support {

// Runs openbox as a child process: the constructor returns once the root window names a window
// manager, or with a test failure recorded, and the destructor ends and reaps the child. Copying
// is deleted, since two copies would signal and reap one pid.
class WindowManager {
 public:
  WindowManager() {
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
                       end_with_parent, nullptr, &pid_, &error)) {
      ADD_FAILURE() << "openbox: " << error->message;
      g_error_free(error);
      return;
    }
    // A started process does not manage windows yet, so the root property is polled: 300 tries 50
    // ms apart, at least 15 seconds.
    for (int attempt = 0; attempt < 300 && !running(); ++attempt) g_usleep(50 * 1000);
    if (!running()) ADD_FAILURE() << "openbox did not start";
  }
  ~WindowManager() {
    // The pid stays 0 when the spawn failed, and kill with 0 would signal this process's own
    // group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  static bool running() {
    char* out = nullptr;
    int status = 0;
    bool ran = g_spawn_command_line_sync("xprop -root _NET_SUPPORTING_WM_CHECK", &out, nullptr, &status, nullptr);
    bool found = ran && out && std::string(out).find("window id") != std::string::npos;
    g_free(out);
    return found;
  }
  GPid pid_ = 0;
};

}  // namespace testing_support
