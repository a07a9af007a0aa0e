// Closing the real program's window through the window manager after a page used full screen:
// the program ends with status 0 and the next start finds a normal end. Real clicks and keys
// drive the page; the window manager reports the window's full screen.
#include <algorithm>
#include <sstream>

#include "desktop_support.h"
#include "features_support.h"

using namespace desktop;
using features::press_keys;
using features::xdotool;
using testing_support::PrivateDisplay;

namespace {

// The whole page is one button that takes full screen for its body (or, with ?root, for the
// document's root element) and gives it back.
const char* kToggle =
    "<style>html, body { margin: 0; height: 100%; } button { width: 100%; height: 100%; }</style>"
    "<button onclick=\"document.fullscreenElement ? document.exitFullscreen()"
    " : (location.search === '?root' ? document.documentElement : document.body).requestFullscreen()\">"
    "Full screen</button>";

// Pumps this process's loop (the page server answers from it) until `done` holds.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

std::string output_of(const std::string& command) {
  gchar* out = nullptr;
  int status = 0;
  bool ran = g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr) &&
             g_spawn_check_wait_status(status, nullptr);
  std::string text = ran && out ? out : "";
  g_free(out);
  return text;
}

// The real program on the shared data folder, showing `address`; killed if still running at
// the end.
class Program {
 public:
  explicit Program(const std::string& address) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    std::string folder = g_getenv("VARNELLE_TEST_REUSE_DIR");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      g_subprocess_launcher_setenv(launcher, name, (folder + "/" + name).c_str(), TRUE);
    const char* argv[] = {VARNELLE_PROGRAM, address.c_str(), nullptr};
    process_ = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);
  }
  ~Program() {
    if (!process_) return;
    if (!ended_) {
      g_subprocess_force_exit(process_);
      g_subprocess_wait(process_, nullptr, nullptr);
    }
    g_object_unref(process_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Its window, once the window manager lists it.
  bool find_window() {
    if (!process_) return false;
    std::string search = std::string("xdotool search --onlyvisible --pid ") + g_subprocess_get_identifier(process_);
    return wait_for([&] {
      std::istringstream found(output_of(search));
      found >> window_;
      return !window_.empty() && output_of("xprop -root _NET_CLIENT_LIST").find(hex(window_)) != std::string::npos;
    }, 30s);
  }

  bool fullscreen() {
    return output_of("xprop -id " + window_ + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  }

  // A real click in the middle of the window: on the page's button, in the window or full screen.
  bool click_middle() {
    std::string shape = output_of("xdotool getwindowgeometry --shell " + window_);
    auto value = [&](const std::string& key) {
      auto at = shape.find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(shape.c_str() + at + key.size() + 1);
    };
    int x = value("X") + value("WIDTH") / 2, y = value("Y") + value("HEIGHT") / 2;
    return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  // The page takes full screen on a click. Its first click may come before the page has
  // loaded, and the engine refuses a request while it still finishes an earlier change: a
  // user clicks again then, and so does this, a few times at most.
  bool enter() {
    for (int attempt = 0; attempt < 8; ++attempt)
      if (click_middle() && wait_for([&] { return fullscreen(); }, 3s)) return true;
    return false;
  }

  bool leave(const std::string& how) {
    bool done = how == "its own exit" ? click_middle() : press_keys(how);
    return done && wait_for([&] { return !fullscreen(); }, 10s);
  }

  // The window manager's close, as its frame's close button asks.
  bool close() {
    int status = 0;
    return g_spawn_command_line_sync(("wmctrl -i -c " + window_).c_str(), nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
  }

  // How the program ended: its exit status, or a description of what ended it.
  std::string wait_end(std::chrono::milliseconds timeout) {
    ended_ = wait_for([&] { return g_subprocess_get_identifier(process_) == nullptr; }, timeout);
    if (!ended_) return "still running";
    if (g_subprocess_get_if_signaled(process_)) return "signal " + std::to_string(g_subprocess_get_term_sig(process_));
    return "status " + std::to_string(g_subprocess_get_exit_status(process_));
  }

 private:
  static std::string hex(const std::string& decimal) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", std::stoul(decimal));
    return text;
  }

  GSubprocess* process_ = nullptr;
  std::string window_;
  bool ended_ = false;
};

struct CloseCase {
  std::string name;
  std::vector<std::string> exits;  // each after a click that takes full screen
  bool holding = false;            // one more click takes it again before the close
  bool root = false;               // the page's root element takes it, not its body
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseAfterFullScreen : public ::testing::TestWithParam<CloseCase> {};

}  // namespace

TEST_P(CloseAfterFullScreen, TheProgramEndsNormally) {
  for (const char* tool : {"xdotool", "xprop", "wmctrl", "openbox"}) {
    gchar* path = g_find_program_in_path(tool);
    g_free(path);
    if (!path) GTEST_SKIP() << "needs " << tool;
  }
  const CloseCase& c = GetParam();
  PrivateDisplay display(true);
  ASSERT_TRUE(display.ok());
  SharedDataFolder folder;
  FixtureServer server;
  server.route("/toggle", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Toggle", kToggle)}; });
  {
    Program program(server.url(c.root ? "/toggle?root" : "/toggle"));
    ASSERT_TRUE(program.find_window()) << "the program showed no window";
    for (const auto& exit : c.exits) {
      SCOPED_TRACE(exit);
      ASSERT_TRUE(program.enter()) << "the page did not take full screen";
      ASSERT_TRUE(program.leave(exit)) << "the window stayed full screen";
    }
    if (c.holding) {
      ASSERT_TRUE(program.enter()) << "the page did not take full screen";
    }
    ASSERT_TRUE(program.close());
    EXPECT_EQ(program.wait_end(60s), "status 0");
  }

  // The next start finds a normal end: the start page, and the last session ready to reopen.
  Harness h;
  EXPECT_EQ(strip(h), Json({"New Tab"}));
  EXPECT_TRUE(h.wait_js("!document.querySelector('#reopen-session').disabled"));
}

INSTANTIATE_TEST_SUITE_P(Desktop, CloseAfterFullScreen,
                         ::testing::Values(CloseCase{"AfterLeavingByEscapeF11AndItsOwnExit", {"Escape", "F11", "its own exit"}},
                                           CloseCase{"WhileThePageHoldsIt", {}, true},
                                           CloseCase{"RootAfterLeavingByEscapeF11AndItsOwnExit",
                                                     {"Escape", "F11", "its own exit"}, false, true},
                                           CloseCase{"RootWhileThePageHoldsIt", {}, true, true}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });
