// Helpers of the desktop tests: the real program as a process, a private session bus, a first
// run in a process of its own (killed, or ended as the user ends it) whose data folder a later
// run reuses, and pages whose titles follow their paths.
#pragma once

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "private_bus.h"
#include "private_display.h"

namespace desktop {

using testing_support::FixtureServer;
using testing_support::Harness;
using testing_support::Json;
using testing_support::Response;
using namespace std::chrono_literals;
using testing_support::PrivateBus;

// Serves /<name> as a page titled "Page <name>".
inline void serve_titles(FixtureServer& server) {
  server.route("/", [](const std::string& path, const std::string&) {
    return Response{200, "text/html", testing_support::page("Page " + path.substr(1), path)};
  });
}

inline std::string host_of(FixtureServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

// The tab strip's labels, left to right, and the selected one's position.
inline Json strip(Harness& h) {
  return h.eval("return [...document.querySelectorAll('#tabs .tab-select span')].map(s => s.textContent);");
}
inline int selected(Harness& h) {
  return h.eval("return [...document.querySelectorAll('#tabs .tab')].findIndex(t => t.classList.contains('active'));")
      .get<int>();
}
inline std::string text_of(Harness& h, const std::string& selector) {
  Json value = h.eval("return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? null;");
  return value.is_string() ? value.get<std::string>() : "";
}
inline bool wait_strip(Harness& h, const Json& labels, int selected_index, std::chrono::milliseconds timeout = 20s) {
  return h.wait_until([&] { return strip(h) == labels && selected(h) == selected_index; }, timeout);
}

// Types an address into the address field and waits until its page shows in the current tab.
inline bool browse(Harness& h, const std::string& address, const std::string& title) {
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " + Json(address).dump() +
         "; document.querySelector('#address-form').requestSubmit();");
  return h.wait_js("document.querySelector('#caption-title').textContent === " + Json(title + " - Wanderpane").dump() +
                   " && document.querySelector('#status').textContent === 'Done'");
}

inline bool open_tab(Harness& h, const std::string& address, const std::string& title) {
  int before = h.eval("return document.querySelectorAll('#tabs .tab').length;").get<int>();
  h.eval("document.querySelector('#new-tab').click();");
  if (!h.wait_until([&] { return h.eval("return document.querySelectorAll('#tabs .tab').length;").get<int>() == before + 1; }))
    return false;
  return browse(h, address, title);
}

// What a finished program run printed and how it ended.
struct Outcome {
  std::optional<int> status;  // exit status; none when it did not end in time or was signalled
  std::string out, err;
};

// Runs the real program with `arguments` and environment changes (a null value unsets),
// pumping the loop meanwhile (so that an application in this process can answer it).
inline Outcome run_program(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {},
                           std::chrono::milliseconds timeout = 30s) {
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  for (const auto& [name, value] : environment) {
    if (value) g_subprocess_launcher_setenv(launcher, name.c_str(), value->c_str(), TRUE);
    else g_subprocess_launcher_unsetenv(launcher, name.c_str());
  }
  std::vector<const char*> argv{VARNELLE_PROGRAM};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  Outcome outcome;
  if (!process) {
    ADD_FAILURE() << "could not start the program: " << error->message;
    g_error_free(error);
    return outcome;
  }
  struct Done {
    bool finished = false;
    char* out = nullptr;
    char* err = nullptr;
  } done;
  g_subprocess_communicate_utf8_async(process, nullptr, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
    auto* done = static_cast<Done*>(data);
    g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &done->out, &done->err, nullptr);
    done->finished = true;
  }, &done);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done.finished && std::chrono::steady_clock::now() < deadline) {
    g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!done.finished) {
    g_subprocess_force_exit(process);
    while (!done.finished) g_main_context_iteration(nullptr, TRUE);  // ends with the process
  } else if (g_subprocess_get_if_exited(process)) {
    g_subprocess_wait(process, nullptr, nullptr);
    outcome.status = g_subprocess_get_exit_status(process);
  }
  outcome.out = done.out ? done.out : "";
  outcome.err = done.err ? done.err : "";
  g_free(done.out);
  g_free(done.err);
  g_object_unref(process);
  return outcome;
}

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

// The first of two runs, in a child process with its own Harness (and engine processes) on the
// shared data folder. `body` drives it and answers whether it got through; the child then
// reports its page server's port and, with `killed`, waits to be killed with SIGKILL at once;
// otherwise `body` has ended the run itself and the child exits once its Harness is gone.
// With `own_display` the child runs on a display of its own (native menus grab the input).
// Answers the port, or nothing when the first run failed.
inline std::optional<int> first_run(const std::function<bool(Harness&, FixtureServer&)>& body, bool killed,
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
      serve_titles(h.server());
      if (body(h, h.server())) port = h.server().port();
      ssize_t written = write(report[1], &port, sizeof port);
      (void)written;
      if (killed) h.pump(60s);
    }
    _exit(0);
  }
  close(report[1]);
  int port = 0;
  pollfd ready{report[0], POLLIN, 0};
  bool reported = poll(&ready, 1, 90000) == 1 && read(report[0], &port, sizeof port) == sizeof port;
  close(report[0]);
  if (killed) kill(child, SIGKILL);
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

}  // namespace desktop
