// Memory of the whole process tree with 1, 10 and 50 tabs of the same loopback pages, for
// Varnelle (the same application as the program, built in this process) and for the engine's
// MiniBrowser as the reference; and the program's own heap after opening and closing tabs.
//
//   memory_bench pss [counts…]     PSS table, both browsers, default counts 1 10 50; Varnelle
//                                  with its web processes in the engine's sandbox and without
//   memory_bench heap [counts…]    malloc heap in use after opening and closing N tabs
//
// Run under a display (xvfb-run). Only 127.0.0.1 is contacted.
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr const char* kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// A modest article: text, a list, a table and some styling, the same for both browsers.
std::string article(const std::string& n) {
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += "<p>Paragraph " + std::to_string(i) +
            " of a page served from the loopback interface, long enough to wrap over several lines of the "
            "page area and give the layout engine some text to shape, break and paint.</p>";
  return "<!doctype html><html><head><meta charset=utf-8><title>Article " + n +
         "</title><style>body{font:15px/1.5 sans-serif;margin:2em auto;max-width:42em;color:#222}"
         "h1{color:#245}td{border:1px solid #ccc;padding:4px}</style></head><body><h1>Article " +
         n + "</h1>" + text + "<ul><li>one</li><li>two</li><li>three</li></ul><table><tr><td>a</td><td>b</td></tr>"
         "<tr><td>c</td><td>d</td></tr></table></body></html>";
}

void serve_articles(FixtureServer& server) {
  server.route("/a/", [](const std::string& path, const std::string&) {
    return Response{200, "text/html; charset=utf-8", article(path.substr(path.rfind('/') + 1))};
  });
}

// ---- process tree ---------------------------------------------------------------------

std::map<int, int> parents() {
  std::map<int, int> parent_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …; comm may hold spaces and parentheses.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    parent_of[std::stoi(name)] = ppid;
  }
  return parent_of;
}

std::vector<int> tree_of(int root) {
  std::map<int, int> parent_of = parents();
  std::vector<int> tree{root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, ppid] : parent_of)
      if (ppid == tree[i]) tree.push_back(pid);
  return tree;
}

long pss_kib(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value;
  std::string unit;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value >> unit;
      return value;
    }
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

struct TreeMemory {
  long pss_kib = 0;
  int processes = 0;
};

std::string command_of(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TreeMemory measure_tree(int root, bool list = false) {
  TreeMemory memory;
  for (int pid : tree_of(root)) {
    long pss = pss_kib(pid);
    if (list) std::fprintf(stderr, "  %7d %-16s %8.1f MiB\n", pid, command_of(pid).c_str(), pss / 1024.0);
    memory.pss_kib += pss;
    ++memory.processes;
  }
  return memory;
}

// Waits until the tree's PSS stops moving (under 1% over a second, three times in a row).
TreeMemory settled(int root, const std::function<void(std::chrono::milliseconds)>& pump) {
  TreeMemory last = measure_tree(root);
  int calm = 0;
  for (int round = 0; round < 40 && calm < 3; ++round) {
    pump(1s);
    TreeMemory now = measure_tree(root);
    calm = std::abs(now.pss_kib - last.pss_kib) * 100 < last.pss_kib ? calm + 1 : 0;
    last = now;
  }
  // MEMORY_BENCH_LIST=1 shows each process of the tree on standard error.
  if (g_getenv("MEMORY_BENCH_LIST")) last = measure_tree(root, true);
  return last;
}

void pump_loop(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
  }
}

// ---- Varnelle ---------------------------------------------------------------------------

// Loads page 1 in the first tab and pages 2..count in new tabs, through the chrome's controls.
bool open_tabs(Harness& h, const std::string& prefix, int count) {
  int before = h.eval("return document.querySelectorAll('#tabs .tab').length;").get<int>();
  for (int n = 1; n <= count; ++n) {
    std::string address = h.server().url(prefix + std::to_string(n));
    h.eval(std::string(n == 1 && before == 1 ? "" : "document.querySelector('#new-tab').click();") +
           "const field = document.querySelector('#address'); field.focus(); field.value = " + Json(address).dump() +
           "; document.querySelector('#address-form').requestSubmit();");
  }
  int want = before == 1 ? count : before + count;
  return h.wait_js("(() => { const tabs = [...document.querySelectorAll('#tabs .tab')];"
                   " return tabs.length === " + std::to_string(want) +
                   " && tabs.filter(t => t.textContent.includes('Article')).length >= " + std::to_string(count) + "; })()",
                   120s);
}

bool close_all_tabs(Harness& h) {
  h.eval("for (const b of [...document.querySelectorAll('#tabs .tab .tab-close')]) b.click();");
  return h.wait_until([&] {
    for (const auto& [label, view] : h.app().views())
      if (label != "shell") return false;
    return true;
  }, 60s) && h.wait_js("document.querySelectorAll('#tabs .tab').length === 1", 30s);
}

TreeMemory varnelle_pss(int count, bool sandboxed) {
  Harness h([sandboxed](shell::Config& config) { config.sandbox_web_processes = sandboxed; });
  serve_articles(h.server());
  if (!open_tabs(h, "/a/", count)) std::fprintf(stderr, "varnelle: not every tab loaded\n");
  return settled(getpid(), [&](std::chrono::milliseconds d) { h.pump(d); });
}

// ---- MiniBrowser ------------------------------------------------------------------------

TreeMemory minibrowser_pss(int count) {
  FixtureServer server;
  serve_articles(server);
  std::string dir = std::filesystem::temp_directory_path() / ("varnelle-mb-" + std::to_string(getpid()));
  std::vector<std::string> args{kMiniBrowser};
  for (int n = 1; n <= count; ++n) args.push_back(server.url("/a/" + std::to_string(n)));
  int pid = fork();
  if (pid == 0) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      std::filesystem::create_directories(dir + "/" + name);
      setenv(name, (dir + "/" + name).c_str(), 1);
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(kMiniBrowser, argv.data());
    _exit(127);
  }
  // Every page requested, then the tree settles.
  auto all_requested = [&] {
    for (int n = 1; n <= count; ++n)
      if (server.hits("/a/" + std::to_string(n)) == 0) return false;
    return true;
  };
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!all_requested() && std::chrono::steady_clock::now() < deadline) pump_loop(50ms);
  if (!all_requested()) std::fprintf(stderr, "minibrowser: not every page was requested\n");
  TreeMemory memory = settled(pid, pump_loop);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);
  return memory;
}

// ---- heap -------------------------------------------------------------------------------

// Threads of this process: each new one takes memory of the C library's own (its thread-local
// blocks), which the heap figure counts too.
int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  return 0;
}

// Blocks in use in every arena and those mapped of their own (the large ones).
size_t heap_in_use() {
  malloc_trim(0);
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// MEMORY_BENCH_SETTLE=<seconds> waits that long after the tabs closed (2 s unless told).
std::chrono::milliseconds settle_after_closing() {
  const char* seconds = g_getenv("MEMORY_BENCH_SETTLE");
  return seconds ? std::chrono::milliseconds(std::atoi(seconds) * 1000) : std::chrono::milliseconds(2000);
}

void heap_report(const std::vector<int>& counts) {
  Harness h;
  serve_articles(h.server());
  // One round first, so that lazily made singletons and caches exist before the baseline.
  open_tabs(h, "/a/warm-", 5);
  close_all_tabs(h);
  h.pump(2s);
  size_t baseline = heap_in_use();
  std::printf("heap baseline after a warm-up of 5 tabs: %.1f MiB, %d threads\n", baseline / 1048576.0, thread_count());
  size_t before = baseline;
  int round = 0;
  for (int count : counts) {
    if (!open_tabs(h, "/a/r" + std::to_string(round++) + "-", count)) std::fprintf(stderr, "heap: not every tab loaded\n");
    size_t open = heap_in_use();
    close_all_tabs(h);
    h.pump(settle_after_closing());
    size_t after = heap_in_use();
    std::printf("%3d tabs: open %+8.1f KiB, after closing %+8.1f KiB (%+.1f KiB per tab), since baseline %+8.1f KiB, "
                "%d threads\n",
                count, (double(open) - double(before)) / 1024, (double(after) - double(before)) / 1024,
                (double(after) - double(before)) / 1024 / count, (double(after) - double(baseline)) / 1024,
                thread_count());
    before = after;
  }
}

std::vector<int> counts_from(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 10, 50};
  return counts;
}

// Each measurement runs in a fresh child process, so one browser's engine never meets another's.
template <typename Measure>
TreeMemory in_child(Measure measure) {
  int pipe_fds[2];
  std::fflush(stdout);
  if (pipe(pipe_fds) != 0) return {};
  int pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    TreeMemory memory = measure();
    if (write(pipe_fds[1], &memory, sizeof memory) != sizeof memory) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  TreeMemory memory;
  if (read(pipe_fds[0], &memory, sizeof memory) != sizeof memory) memory = {};
  close(pipe_fds[0]);
  waitpid(pid, nullptr, 0);
  return memory;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "pss";
  std::vector<int> counts = counts_from(argc, argv);
  if (mode == "heap") {
    heap_report(counts);
    // Under heaptrack, what is still allocated here is what the rounds kept: leaving without
    // tearing the application down shows it as leaked, by allocation stack.
    std::fflush(stdout);
    if (g_getenv("MEMORY_BENCH_EXIT_AT_ONCE")) _exit(0);
    return 0;
  }
  std::printf("%6s  %22s  %22s  %22s\n", "tabs", "Varnelle PSS (procs)", "unsandboxed (procs)",
              "MiniBrowser PSS (procs)");
  for (int count : counts) {
    TreeMemory ours = in_child([&] { return varnelle_pss(count, true); });
    TreeMemory open = in_child([&] { return varnelle_pss(count, false); });
    TreeMemory reference = in_child([&] { return minibrowser_pss(count); });
    std::printf("%6d  %14.1f MiB (%3d)  %14.1f MiB (%3d)  %14.1f MiB (%3d)\n", count, ours.pss_kib / 1024.0,
                ours.processes, open.pss_kib / 1024.0, open.processes, reference.pss_kib / 1024.0, reference.processes);
    std::fflush(stdout);
  }
  return 0;
}
