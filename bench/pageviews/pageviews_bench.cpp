// What a page view costs the display and the memory, and what happens when the display has
// no client left: the figures behind the program's limit on open page views.
//
//   pageviews_bench [views] [maxclients]     default 70 views on an X server of 64 clients
//
// Starts an Xvfb of its own with `-maxclients` (the X server's client table, 256 by default in
// Xvfb and Xorg), then, in a child process, the same application as the program with no limit
// on page views, and opens page views one by one through open_page, each on a small loopback
// page. For every view it prints the X clients in use (the server's connected sockets, less
// those it had before the program started) and, every tenth view, the PSS of the program's
// process tree. It stops at the first view that fails, and reports how the child ended.
// Only 127.0.0.1 is contacted. Needs Xvfb; no other display is touched.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "private_display.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

int sockets_of(int pid) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().rfind("socket:", 0) == 0) ++count;
  }
  return count;
}

std::vector<int> process_tree(int root) {
  std::map<int, int> parent_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    parent_of[std::stoi(name)] = ppid;
  }
  std::vector<int> tree{root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, ppid] : parent_of)
      if (ppid == tree[i]) tree.push_back(pid);
  return tree;
}

long pss_kib(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key, unit;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value >> unit;
      return value;
    }
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

long tree_pss_kib(int root) {
  long total = 0;
  for (int pid : process_tree(root)) total += pss_kib(pid);
  return total;
}

// The child: the application, page views until one fails.
int open_views(int views, int xvfb, int baseline) {
  Harness h([](shell::Config& config) { config.max_child_views = 0; });
  h.server().route("/p/", [](const std::string& path, const std::string&) {
    return Response{200, "text/html", page("Page " + path.substr(3), "<p>A small page.</p>")};
  });
  int chrome_clients = sockets_of(xvfb) - baseline;
  std::printf("%6s %10s %14s\n", "views", "X clients", "PSS");
  std::printf("%6d %10d %11.1f MiB\n", 0, chrome_clients, tree_pss_kib(getpid()) / 1024.0);
  std::fflush(stdout);
  for (int n = 1; n <= views; ++n) {
    std::string address = h.server().url("/p/" + std::to_string(n));
    Json answer = h.invoke("open_page", {{"id", n}, {"url", address}});
    if (answer != Json{{"ok", nullptr}}) {
      std::printf("view %d refused: %s\n", n, answer.dump().c_str());
      return 0;
    }
    bool ended = false;
    WebKitWebView* view = h.native("page-" + std::to_string(n));
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer ended) {
                       *static_cast<bool*>(ended) = true;
                     }), &ended);
    bool loaded = h.wait_until([&] {
      const char* title = webkit_web_view_get_title(view);
      return ended || (title && std::string(title) == "Page " + std::to_string(n));
    }, 60s);
    bool every_tenth = n % 10 == 0;
    if (every_tenth) h.pump(1s);
    std::printf("%6d %10d", n, sockets_of(xvfb) - baseline);
    if (every_tenth) std::printf(" %11.1f MiB", tree_pss_kib(getpid()) / 1024.0);
    std::printf("\n");
    std::fflush(stdout);
    if (ended || !loaded) {
      std::printf("view %d: its engine process %s\n", n, ended ? "ended" : "did not show the page within 60 s");
      std::fflush(stdout);
      return 0;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int views = argc > 1 ? std::atoi(argv[1]) : 70;
  std::string max_clients = argc > 2 ? argv[2] : "64";
  // PrivateDisplay starts Xvfb with the test screen; this one also sets the client table.
  const char* xvfb_argv[] = {"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-maxclients", max_clients.c_str(),
                             "-nolisten", "tcp", nullptr};
  int out = -1;
  GPid xvfb = 0;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(xvfb_argv), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                end_with_parent, nullptr, &xvfb, nullptr, &out, nullptr, nullptr)) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::string number;
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n' && number.size() < 8) number += c;
  close(out);
  g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
  int baseline = sockets_of(xvfb);
  std::printf("X server of %s clients; %d sockets before the program\n", max_clients.c_str(), baseline);
  std::fflush(stdout);

  int child = fork();
  if (child == 0) _exit(open_views(views, xvfb, baseline));
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) std::printf("the program was killed by signal %d (%s)\n", WTERMSIG(status), strsignal(WTERMSIG(status)));
  else std::printf("the program exited with status %d\n", WEXITSTATUS(status));
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return 0;
}
