// Helpers of the foundation tests: helper programs, a private X display (optionally with a
// window manager) for tests that need real input, hand-made bridge calls, and child views
// made from a task.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "private_display.h"

namespace foundation {

using namespace std::chrono_literals;
using testing_support::Harness;
using testing_support::Json;

// Output and exit status of a short helper program (xdotool, xprop, wmctrl).
struct Ran {
  int status = -1;
  std::string out;
};

inline Ran run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Ran ran;
  gchar* out = nullptr;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, &out, nullptr, &ran.status, &error)) {
    ADD_FAILURE() << "could not run " << argv[0] << ": " << error->message;
    g_error_free(error);
    return ran;
  }
  ran.out = out ? out : "";
  g_free(out);
  return ran;
}

inline bool have(const char* program) {
  gchar* path = g_find_program_in_path(program);
  g_free(path);
  return path != nullptr;
}

// A child process killed and reaped when this goes away.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}
  Child& operator=(Child&& other) noexcept {
    stop();
    pid_ = std::exchange(other.pid_, 0);
    return *this;
  }
  ~Child() { stop(); }
  pid_t pid() const { return pid_; }
  // Waits up to `timeout` for the process to end; answers its wait status.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return status;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!wait_exit(3s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// Starts a program with the given environment changes; stderr goes to `stderr_path` if given.
inline Child spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {},
                   const std::string& stderr_path = "") {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    if (!stderr_path.empty()) {
      FILE* err = fopen(stderr_path.c_str(), "w");
      if (err) dup2(fileno(err), 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return Child(pid);
}

// A display of this test's own, optionally with a window manager (see private_display.h).
using testing_support::PrivateDisplay;

// Collects a bridge call's answer, which may come from a task's thread.
class RecordingReply final : public shell::Reply {
 public:
  void resolve(std::string json_text) override { set(Json{{"ok", Json::parse(json_text)}}); }
  void reject(std::string message) override { set(Json{{"error", message}}); }
  bool answered() const { return answered_; }
  Json answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  void set(Json value) {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    answer_ = std::move(value);
    answered_ = true;
  }
  mutable std::mutex mutex_;
  std::atomic<bool> answered_{false};
  Json answer_;
};

inline shell::Call make_call(std::string name, Json args, shell::ViewRef caller,
                             std::shared_ptr<RecordingReply>& reply) {
  reply = std::make_shared<RecordingReply>();
  return shell::Call{std::move(name), std::move(args), std::move(caller), reply};
}

// A child web view of the chrome's window with any label, made through the shell's own request.
inline shell::ViewRef add_view(Harness& h, const std::string& label, const std::string& url) {
  struct Outcome {
    std::optional<shell::Result<shell::ViewRef>> result;
    std::atomic<bool> ready{false};
  };
  auto outcome = std::make_shared<Outcome>();
  shell::App* app = &h.app();
  h.app().spawn([app, label, url, outcome]() -> asio::awaitable<void> {
    shell::ChildSpec spec;
    spec.label = label;
    spec.url = url;
    spec.width = 200;
    spec.height = 100;
    spec.hooks.navigation = [](const std::string&) { return true; };
    auto created = co_await app->add_child("shell", std::move(spec));
    outcome->result = std::move(created);
    outcome->ready = true;
  });
  if (!h.wait_until([&] { return outcome->ready.load(); })) {
    ADD_FAILURE() << "no answer creating " << label;
    return nullptr;
  }
  auto& created = *outcome->result;
  if (!created) {
    ADD_FAILURE() << "creating " << label << ": " << created.error();
    return nullptr;
  }
  return created.value();
}

// Where the chrome's window is on the screen.
inline GdkPoint window_origin(Harness& h) {
  GdkPoint origin{0, 0};
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &origin.x, &origin.y);
  return origin;
}

}  // namespace foundation
