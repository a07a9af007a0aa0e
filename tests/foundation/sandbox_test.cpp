// Web processes in the engine's sandbox: what a page process can see of the machine, and
// what the program does on a machine where bubblewrap cannot make its namespaces.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "private_bus.h"
#include "private_display.h"
#include "processes.h"
#include "engine/sandbox.h"
#include "support.h"

using namespace foundation;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string link_of(const std::string& path) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(path, error);
  return error ? "" : target.string();
}


std::string environment_value(int pid, const std::string& name) {
  std::string all = read_file("/proc/" + std::to_string(pid) + "/environ");
  std::istringstream entries(all);
  std::string entry;
  while (std::getline(entries, entry, '\0'))
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  return "";
}

// A field of /proc/<pid>/status ("CapEff", "NoNewPrivs", …), as the kernel writes it.
std::string status_field(int pid, const std::string& name) {
  std::istringstream lines(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(lines, line))
    if (line.starts_with(name + ":")) {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  return "";
}

bool same_namespace(int pid, const std::string& kind) {
  std::string theirs = link_of("/proc/" + std::to_string(pid) + "/ns/" + kind);
  return !theirs.empty() && theirs == link_of("/proc/self/ns/" + kind);
}

}  // namespace

TEST(FoundationSandbox, PageProcessesSeeNoHomeFolderAndNoSessionBusButTheirProxy) {
  std::string unavailable = shell::sandbox_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << "bubblewrap cannot run on this machine: " << unavailable;
  // A home folder like a user's: the program's data folders inside it, and a private file.
  char pattern[] = "/tmp/varnelle-home-XXXXXX";
  std::string home = g_mkdtemp(pattern);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    std::filesystem::create_directories(home + "/" + name);
  std::string secret = home + "/private-notes.txt";
  std::ofstream(secret) << "not for web pages\n";
  g_setenv("HOME", home.c_str(), TRUE);
  g_setenv("VARNELLE_TEST_REUSE_DIR", home.c_str(), TRUE);
  testing_support::PrivateBus bus;

  {
    Harness h;
    h.server().route("/page", [](auto&, auto&) { return testing_support::Response{200, "text/html", testing_support::page("Page")}; });
    ASSERT_EQ(h.invoke("open_page", {{"id", 1}, {"url", h.server().url("/page")}}), Json({{"ok", nullptr}}));
    ASSERT_TRUE(h.wait_until([&] {
      WebKitWebView* view = h.native("page-1");
      return view && !webkit_web_view_is_loading(view) && h.server().hits("/page") == 1;
    }));
    std::set<pid_t> processes = testing_support::engine_web_processes();
    ASSERT_FALSE(processes.empty()) << "no web process found under this one";
    std::string own_mounts = link_of("/proc/self/ns/mnt");
    ASSERT_FALSE(own_mounts.empty());
    ASSERT_FALSE(read_file(secret).empty()) << "the program itself reads the file";
    for (int pid : processes) {
      SCOPED_TRACE("web process " + std::to_string(pid));
      std::string root = "/proc/" + std::to_string(pid) + "/root";
      std::string mounts = link_of("/proc/" + std::to_string(pid) + "/ns/mnt");
      ASSERT_FALSE(mounts.empty());
      EXPECT_NE(mounts, own_mounts);
      // What the page process finds at that path in its own view of the file system.
      EXPECT_FALSE(std::filesystem::exists(root + secret));
      EXPECT_TRUE(read_file(root + secret).empty());
      EXPECT_TRUE(std::filesystem::exists(root + "/usr/lib")) << "the process's view is readable";
      // The session bus is reached only through the engine's filtering proxy: the process is
      // told another address, cannot see the bus's socket file, and has a network namespace of
      // its own, where the bus's abstract socket does not exist.
      EXPECT_FALSE(same_namespace(pid, "net"));
      if (!bus.address().empty()) {
        EXPECT_NE(environment_value(pid, "DBUS_SESSION_BUS_ADDRESS"), bus.address());
        if (bus.address().starts_with("unix:path=")) {
          std::string socket = bus.address().substr(10, bus.address().find(',') - 10);
          EXPECT_FALSE(std::filesystem::exists(root + socket)) << socket;
        }
      }
    }
  }
  std::error_code ignored;  // the engine's helper processes may still be writing there
  std::filesystem::remove_all(home, ignored);
}

// What else a page process has of the machine, the chrome's as well: namespaces of its own
// for mounts, processes, the host name and the network, but the host's for System V IPC and
// POSIX message queues, which the engine's launcher does not separate; the user namespace is the host's when the program runs as root and one
// of bubblewrap's otherwise, so it is not checked. No capabilities, whoever runs the program
// (root's would pass to the page process), no way to gain any, and the engine's system call
// filter.
TEST(FoundationSandbox, PageProcessesHoldNoCapabilitiesAndTheseNamespaces) {
  std::string unavailable = shell::sandbox_unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << "bubblewrap cannot run on this machine: " << unavailable;
  testing_support::PrivateBus bus;
  Harness h;
  h.server().route("/page", [](auto&, auto&) { return testing_support::Response{200, "text/html", testing_support::page("Page")}; });
  ASSERT_EQ(h.invoke("open_page", {{"id", 1}, {"url", h.server().url("/page")}}), Json({{"ok", nullptr}}));
  ASSERT_TRUE(h.wait_until([&] {
    WebKitWebView* view = h.native("page-1");
    return view && !webkit_web_view_is_loading(view) && h.server().hits("/page") == 1;
  }));
  // The page is shown: the process that gave up its capabilities still loads and paints.
  ASSERT_EQ(h.eval("page-1", "return document.title;"), "Page");
  std::set<pid_t> processes = testing_support::engine_web_processes();
  ASSERT_GE(processes.size(), 2u) << "the chrome's process and the page's";
  // A process just started (the window's spare view's, say) gives them up once the engine
  // has set it up, before it loads anything; the wait is for that, and is bounded.
  h.wait_until([&] {
    for (int pid : processes)
      if (std::filesystem::exists("/proc/" + std::to_string(pid)) && status_field(pid, "CapEff") != "0000000000000000")
        return false;
    return true;
  }, 10s);
  const std::pair<const char*, bool> namespaces[] = {
      {"mnt", false}, {"pid", false}, {"uts", false}, {"net", false}, {"ipc", true},
  };
  for (int pid : processes) {
    if (!std::filesystem::exists("/proc/" + std::to_string(pid))) continue;  // ended meanwhile
    SCOPED_TRACE("web process " + std::to_string(pid));
    for (const auto& [kind, shared] : namespaces) EXPECT_EQ(same_namespace(pid, kind), shared) << kind;
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
      EXPECT_EQ(status_field(pid, set), "0000000000000000") << set;
    EXPECT_EQ(status_field(pid, "NoNewPrivs"), "1");
    EXPECT_EQ(status_field(pid, "Seccomp"), "2");
  }
}

// Where the engine's sandbox cannot run, the program says why, once, and runs without it.
struct Unsandboxed {
  const char* name;
  // Makes the situation for the program: its command line and environment changes.
  void (*arrange)(std::vector<std::string>& argv, std::vector<std::pair<std::string, std::optional<std::string>>>& env);
};

void PrintTo(const Unsandboxed& c, std::ostream* out) { *out << c.name; }

class WhereTheSandboxCannotRun : public ::testing::TestWithParam<Unsandboxed> {};

TEST_P(WhereTheSandboxCannotRun, TheProgramSaysSoOnceAndRuns) {
  if (!have("Xvfb") || !have("openbox") || !have("xdotool") || !have("wmctrl"))
    GTEST_SKIP() << "needs Xvfb, openbox, xdotool and wmctrl";
  PrivateDisplay display(true);
  ASSERT_TRUE(display.ok());
  char pattern[] = "/tmp/varnelle-nosandbox-XXXXXX";
  std::string root = g_mkdtemp(pattern);
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    std::filesystem::create_directories(root + "/" + name);
    env.push_back({name, root + "/" + name});
  }
  std::vector<std::string> argv = {VARNELLE_PROGRAM};
  GetParam().arrange(argv, env);
  std::string err = root + "/stderr";
  Child program = spawn(argv, env, err);

  // The chrome document paints in a web process: the window shows it once that started.
  bool shown = false;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    shown = run({"xdotool", "search", "--onlyvisible", "--name", "^Varnelle$"}).status == 0;
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shown) << read_file(err);
  // And it ends as usual when its window is closed.
  EXPECT_EQ(run({"wmctrl", "-c", "Varnelle"}).status, 0);
  auto status = program.wait_exit(15s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after its window was closed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_file(err);
  std::string text = read_file(err);
  const std::string note = "Varnelle: web pages run without a sandbox: ";
  auto first = text.find(note);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(note, first + 1), std::string::npos) << "said more than once: " << text;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    FoundationSandbox, WhereTheSandboxCannotRun,
    ::testing::Values(
        // No user namespaces for bubblewrap, made with bubblewrap itself: the program runs in
        // a user namespace that may make no further ones. Where this machine cannot run
        // bubblewrap at all, the program meets that situation without it.
        Unsandboxed{"NoUserNamespaces",
                    [](std::vector<std::string>& argv, auto&) {
                      if (!shell::sandbox_unavailable().empty()) return;
                      argv.insert(argv.begin(), {"bwrap", "--unshare-user", "--uid", "1000", "--gid", "1000",
                                                 "--disable-userns", "--dev-bind", "/", "/", "--"});
                    }},
        // The engine would run its bus proxy in bubblewrap for a socket that is not there.
        Unsandboxed{"SessionBusGone",
                    [](std::vector<std::string>&, auto& env) {
                      env.push_back({"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnelle-gone-bus"});
                    }}),
    [](const ::testing::TestParamInfo<Unsandboxed>& info) { return std::string(info.param.name); });
