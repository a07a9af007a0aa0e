// Helpers of the desktop tests: the real program as a process, a private session bus, and
// pages whose titles follow their paths.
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
#include "two_runs.h"

namespace desktop {

using testing_support::FixtureServer;
using testing_support::Harness;
using testing_support::Json;
using testing_support::Response;
using namespace std::chrono_literals;
using testing_support::PrivateBus;
using testing_support::RunEnd;
using testing_support::SharedDataFolder;
using testing_support::first_run;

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

// Ends a run as the user does, with the window's close button; answers whether it ended.
inline bool close_by_the_button(Harness& h) {
  h.eval("document.querySelector('#window-close').click();");
  return h.wait_until([&] { return !h.app().running(); }, 15s);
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

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `program` with `arguments` and environment changes (a null value unsets), pumping the
// loop meanwhile (so that an application in this process can answer it).
inline Outcome run_executable(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment, std::chrono::milliseconds timeout = 30s) {
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  for (const auto& [name, value] : environment) {
    if (value) g_subprocess_launcher_setenv(launcher, name.c_str(), value->c_str(), TRUE);
    else g_subprocess_launcher_unsetenv(launcher, name.c_str());
  }
  std::vector<const char*> argv{program.c_str()};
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

// Runs the real program, as run_executable does.
inline Outcome run_program(const std::vector<std::string>& arguments, const Environment& environment = {},
                           std::chrono::milliseconds timeout = 30s) {
  return run_executable(VARNELLE_PROGRAM, arguments, environment, timeout);
}

}  // namespace desktop
