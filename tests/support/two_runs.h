// Two runs of the application on one data folder, the first in a child process of its own
// (it can be killed, and this process goes on testing), the second in this one: what a run
// keeps, and what it leaves when it ends as a crash or a power cut ends it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "harness.h"
#include "private_display.h"

namespace testing_support {

// A data folder that two runs share, one after the other; removed at the end.
class SharedDataFolder {
 public:
  SharedDataFolder() {
    char pattern[] = "/tmp/varnelle-desktop-XXXXXX";
    dir_ = g_mkdtemp(pattern);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      std::filesystem::create_directories(dir_ + "/" + name);
    g_setenv("VARNELLE_TEST_REUSE_DIR", dir_.c_str(), TRUE);
  }
  ~SharedDataFolder() {
    g_unsetenv("VARNELLE_TEST_REUSE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::string dir_;
};

// How a first run ends: by itself (its body ends it as the user does); killed (SIGKILL to the
// program's own process, as a crash; the engine's processes then notice and quit); or all at
// once with its engine processes, as a power cut ends it.
enum class RunEnd { by_itself, killed, power_cut };

// The first of two runs, in a child process with its own Harness (and engine processes) on the
// shared data folder. `body` drives it and answers whether it got through; the child then
// reports its page server's port and, unless it ends by itself, waits to be killed.
// With `own_display` the child runs on a display of its own (native menus grab the input).
// Answers the port, or nothing when the first run failed.
inline std::optional<int> first_run(const std::function<bool(Harness&, FixtureServer&)>& body, RunEnd end,
                                    bool own_display = false) {
  int report[2];
  if (pipe(report) != 0) return std::nullopt;
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    setpgid(0, 0);  // its engine processes can be ended with it
    close(report[0]);
    int port = 0;
    {
      std::optional<testing_support::PrivateDisplay> display;
      if (own_display) display.emplace();
      Harness h;
      if (body(h, h.server())) port = h.server().port();
      ssize_t written = write(report[1], &port, sizeof port);
      (void)written;
      if (end != RunEnd::by_itself) h.pump(60s);
    }
    _exit(0);
  }
  close(report[1]);
  int port = 0;
  pollfd ready{report[0], POLLIN, 0};
  bool reported = poll(&ready, 1, 90000) == 1 && read(report[0], &port, sizeof port) == sizeof port;
  close(report[0]);
  if (end == RunEnd::killed) kill(child, SIGKILL);
  if (end == RunEnd::power_cut) kill(-child, SIGKILL);
  // A run that ends itself gets the time its engine needs to write what it keeps. Once it is
  // reaped its number is free (and soon another process's): it is signalled only until then.
  bool reaped = false;
  for (int i = 0; i < 600 && !reaped; ++i) {
    reaped = waitpid(child, nullptr, WNOHANG) == child;
    if (!reaped) std::this_thread::sleep_for(50ms);
  }
  if (!reaped) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  for (int i = 0; i < 200 && kill(-child, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
  kill(-child, SIGKILL);
  if (!reported || port == 0) return std::nullopt;
  return port;
}

}  // namespace testing_support
