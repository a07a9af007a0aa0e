// A display of the test's own, for tests whose native menus or real input would disturb
// tests running side by side on a shared display.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

// Helper processes end with the test process, also when it is killed.
inline void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Native menus grab the pointer and keyboard, and real input goes to whatever window lies
// under the pointer. Construct it before the Harness: it points DISPLAY at itself.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    const char* argv[] = {"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-dpi", "96", "-nolisten", "tcp",
                          nullptr};
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                  end_with_parent, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "Xvfb: " << error->message;
      g_error_free(error);
      return;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n' && number.size() < 8) number += c;
    close(out);
    if (number.empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return;
    }
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
  }
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  GPid pid_ = 0;
};

}  // namespace testing_support
