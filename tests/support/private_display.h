// A display of the test's own, for tests whose native menus, real input or window manager
// would disturb tests running side by side on a shared display.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Helper processes end with the test process, also when it is killed.
inline void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Native menus grab the pointer and keyboard, and real input goes to whatever window lies
// under the pointer. Construct it before the Harness: it points DISPLAY at itself.
//
// Many of these start at once under a parallel run. The server picks its own number
// (-displayfd): it takes the first one whose sockets it can bind, which the kernel grants to
// one server only, so no two tests can pick the same number. A server that then loses the
// display's lock file to another one ends before it names a number, and a fresh one is
// started. The display counts as ready only once a client has connected to it.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(bool window_manager = false) {
    for (int attempt = 0; attempt < kAttempts && name_.empty(); ++attempt) start_server();
    if (name_.empty()) {
      ADD_FAILURE() << "no private display: " << trouble_;
      return;
    }
    g_setenv("DISPLAY", name_.c_str(), TRUE);
    g_setenv("GDK_BACKEND", "x11", TRUE);
    g_unsetenv("WAYLAND_DISPLAY");
    if (window_manager) start_window_manager();
  }
  ~PrivateDisplay() {
    wm_.stop();
    server_.stop();
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The display is up, and so is its window manager when one was asked for.
  bool ok() const { return !name_.empty() && (!wanted_wm_ || wm_running_); }
  const std::string& name() const { return name_; }

 private:
  static constexpr int kAttempts = 5;
  using Clock = std::chrono::steady_clock;

  // A helper process, reaped at most once.
  struct Process {
    GPid pid = 0;
    bool reaped = false;

    bool running() {
      if (pid <= 0 || reaped) return false;
      reaped = waitpid(pid, nullptr, WNOHANG) == pid;
      return !reaped;
    }
    void stop() {
      if (pid <= 0) return;
      if (running()) kill(pid, SIGTERM);
      auto deadline = Clock::now() + std::chrono::seconds(5);
      while (running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      g_spawn_close_pid(pid);
      pid = 0;
      reaped = false;
    }
  };

  static Process spawn(const std::vector<std::string>& argv, int* out, std::string& trouble) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Process process;
    GError* error = nullptr;
    auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL |
                             (out ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL));
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, end_with_parent, nullptr, &process.pid,
                                  nullptr, out, nullptr, &error)) {
      trouble = argv[0] + ": " + error->message;
      g_error_free(error);
    }
    return process;
  }

  // The number the server writes once it accepts clients; "" when it ends first or stays
  // silent too long.
  static std::string read_number(int fd) {
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && number.size() < 8) {
      pollfd ready{fd, POLLIN, 0};
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      int polled = poll(&ready, 1, std::max(left, 1));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return "";
      char c = 0;
      ssize_t got = read(fd, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return "";
      if (c == '\n') return number;
      if (c < '0' || c > '9') return "";
      number += c;
    }
    return "";
  }

  // Whether a client can connect to the display, as the application is about to.
  static bool accepts_clients(const std::string& name) {
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
  }

  // Whether the display's socket file answers: the engine's sandboxed processes have only that
  // one (the other is in this process's network namespace), and a server that ended a moment
  // ago on the same number can remove it while the new one starts.
  static bool socket_file_answers(const std::string& number) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
  }

  void start_server() {
    int out = -1;
    // No key repeats: on a busy machine the release of a key a test presses can come later
    // than the server's repeat delay, and the repeat would press it twice.
    Process server = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-dpi", "96", "-nolisten",
                            "tcp", "-noreset", "+extension", "Composite", "-ardelay", "60000", "-arinterval", "60000"},
                           &out, trouble_);
    if (server.pid <= 0) return;
    std::string number = read_number(out);
    close(out);
    std::string name = ":" + number;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    bool connected = false;
    while (!number.empty() && !connected && server.running() && Clock::now() < deadline) {
      connected = accepts_clients(name);
      if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool ready = connected && socket_file_answers(number);
    if (!ready) {
      trouble_ = number.empty() ? "Xvfb ended before naming its display"
                 : connected    ? "display " + name + " lost its socket file"
                                : "display " + name + " accepted no client";
      server.stop();
      return;
    }
    server_ = server;
    name_ = name;
  }

  // Whether a window manager has claimed the root window's supporting-WM property.
  bool wm_claimed() const {
    xcb_connection_t* connection = xcb_connect(name_.c_str(), nullptr);
    bool claimed = false;
    if (xcb_connection_has_error(connection) == 0) {
      const char* property = "_NET_SUPPORTING_WM_CHECK";
      xcb_intern_atom_reply_t* atom =
          xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(property), property), nullptr);
      xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
      if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* value = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        claimed = value && xcb_get_property_value_length(value) > 0;
        free(value);
      }
      free(atom);
    }
    xcb_disconnect(connection);
    return claimed;
  }

  void start_window_manager() {
    wanted_wm_ = true;
    wm_ = spawn({"openbox", "--sm-disable"}, nullptr, trouble_);
    if (wm_.pid <= 0) return;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(wm_running_ = wm_claimed()) && wm_.running() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  Process server_;
  Process wm_;
  std::string name_;
  std::string trouble_;
  bool wanted_wm_ = false;
  bool wm_running_ = false;
};

}  // namespace testing_support
